/** The embedded user manual: sections with their pages, and the pages' Markdown. */
export interface ManualNavItem {
  id: string;
  label: string;
  badge?: string;
}

export interface ManualSection {
  id: string;
  label: string;
  icon: string;
  items: ManualNavItem[];
}

export interface ManualPageDoc {
  id: string;
  title: string;
  description: string;
  section: string;
  markdown: string;
  sourcePath: string;
  editUrl: string;
}

export interface ManualDocument {
  source: { repo: string; ref: string; root: string };
  nav: ManualSection[];
  docs: Record<string, ManualPageDoc>;
}

export interface Heading {
  level: 2 | 3;
  text: string;
  slug: string;
}

/** The page the address names (percent-decoded), else the first page of the first section; null without pages. */
export function activePageId(doc: ManualDocument, hash: string): string | null {
  let wanted = hash.replace(/^#/, '');
  try {
    wanted = decodeURIComponent(wanted);
  } catch {
    // a malformed escape names no page
  }
  if (wanted && doc.docs[wanted]) return wanted;
  const first = doc.nav[0]?.items[0]?.id;
  return first && doc.docs[first] ? first : null;
}

/** Lower case, runs of anything but a-z and 0-9 as "-", no "-" at either end; "section" when nothing is left. */
export function slugify(text: string): string {
  const slug = text.toLowerCase().trim().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return slug || 'section';
}

/** Gives repeated slugs of one page "-1", "-2", ...; the first keeps the plain slug. */
export function slugCounter(): (text: string) => string {
  const seen = new Map<string, number>();
  return (text) => {
    const base = slugify(text);
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    return count === 0 ? base : `${base}-${count}`;
  };
}

/** The level 2 and 3 headings of a page, outside fenced code blocks, with their slugs. */
export function extractHeadings(markdown: string): Heading[] {
  const next = slugCounter();
  const out: Heading[] = [];
  let fence: string | null = null;
  for (const line of markdown.split(/\r?\n/)) {
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (marker) {
      const kind = marker[1][0];
      if (fence === null) fence = kind;
      else if (fence === kind) fence = null;
      continue;
    }
    if (fence !== null) continue;
    const match = /^ {0,3}(#{2,3})[ \t]+(.*)$/.exec(line);
    if (!match) continue;
    const text = match[2].replace(/[ \t]+#+[ \t]*$/, '').replace(/^#+$/, '').replace(/[`*_]/g, '').trim();
    if (!text) continue;
    out.push({ level: match[1].length as 2 | 3, text, slug: next(text) });
  }
  return out;
}

export interface NavNode {
  section: ManualSection;
  children: NavNode[];
}

/** Sections whose id holds "/" hang under the section named by the part before the last "/", when it exists. */
export function navTree(sections: readonly ManualSection[]): NavNode[] {
  const nodes = new Map(sections.map((s) => [s.id, { section: s, children: [] as NavNode[] }]));
  const roots: NavNode[] = [];
  for (const s of sections) {
    const cut = s.id.lastIndexOf('/');
    const parent = cut > 0 ? nodes.get(s.id.slice(0, cut)) : undefined;
    if (parent && parent.section.id !== s.id) parent.children.push(nodes.get(s.id)!);
    else roots.push(nodes.get(s.id)!);
  }
  return roots;
}

/** Whether a section holds the active page: its id is the page's section, or a parent of it. */
export const holdsActive = (sectionId: string, activeSection: string | undefined) =>
  !!activeSection && (activeSection === sectionId || activeSection.startsWith(`${sectionId}/`));
