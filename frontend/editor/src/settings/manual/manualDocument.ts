import type { ManualDocument, ManualPageDoc, ManualSection } from './manualModel';

// The pages are read from docs/manual when the interface is built and travel inside it: nothing is fetched.
const pages = import.meta.glob('../../../docs/manual/**/*.md', { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

const markdownOf = (id: string) => pages[`../../../docs/manual/${id}.md`] ?? '';

const NAV: ManualSection[] = [
  {
    id: 'overview',
    label: 'Overview',
    icon: '▶',
    items: [
      { id: 'getting-started', label: 'Getting started' },
      { id: 'tools', label: 'Tools' },
    ],
  },
  {
    id: 'install',
    label: 'Install',
    icon: '⤓',
    items: [
      { id: 'install/desktop', label: 'Desktop app' },
      { id: 'install/server', label: 'Server' },
      { id: 'install/external-tools', label: 'External tools' },
    ],
  },
  { id: 'about', label: 'About', icon: '◇', items: [{ id: 'about/credits', label: 'Credits and license' }] },
];

const DESCRIPTIONS: Record<string, string> = {
  'getting-started': 'What Ludrin Rivor is and how to open your first PDF',
  tools: 'What each group of tools does',
  'install/desktop': 'The Ludrin Rivor desktop application',
  'install/server': 'Run Ludrin Rivor on your own server',
  'install/external-tools': 'Programs some tools rely on',
  'about/credits': 'What Ludrin Rivor is built on',
};

function buildDocs(): Record<string, ManualPageDoc> {
  const docs: Record<string, ManualPageDoc> = {};
  for (const section of NAV) {
    for (const item of section.items) {
      docs[item.id] = {
        id: item.id,
        title: item.label,
        description: DESCRIPTIONS[item.id] ?? '',
        section: section.id,
        markdown: markdownOf(item.id),
        sourcePath: `docs/manual/${item.id}.md`,
        editUrl: '',
      };
    }
  }
  return docs;
}

export const MANUAL: ManualDocument = {
  source: { repo: '', ref: '', root: 'docs/manual' },
  nav: NAV,
  docs: buildDocs(),
};
