import { blankRun, type LineSlot, type TextRun } from './types';

// Groups the text objects of a page into lines (always) and lines into paragraphs ("auto" mode).
// Works on runs only, so the rules can be checked without the engine.

const BULLETS = new Set(['•', '·', '◦', '▪', '■', '–', '-', '*', '‣', '○', '●']);

const baseline = (r: TextRun): number => r.matrix.f;
const right = (r: TextRun): number => r.bounds.x + r.bounds.width;
const scaleOf = (size: number): number => Math.max(size, 4);

function median(values: readonly number[]): number {
  const s = [...values].sort((x, y) => x - y);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

function union(runs: readonly TextRun[]): TextRun['bounds'] {
  const x = Math.min(...runs.map((r) => r.bounds.x));
  const y = Math.min(...runs.map((r) => r.bounds.y));
  const r = Math.max(...runs.map(right));
  const t = Math.max(...runs.map((q) => q.bounds.y + q.bounds.height));
  return { x, y, width: r - x, height: t - y };
}

/** Runs sorted top first by baseline (equal within a tolerance), then left to right. */
function readingOrder(runs: readonly TextRun[]): TextRun[] {
  const byBaseline = [...runs].sort((p, q) => baseline(q) - baseline(p) || p.bounds.x - q.bounds.x);
  const bands: TextRun[][] = [];
  for (const r of byBaseline) {
    const band = bands[bands.length - 1];
    const head = band?.[0];
    const tol = head ? Math.max(1, 0.4 * scaleOf(Math.min(head.fontSize, r.fontSize))) : 0;
    if (band && Math.abs(baseline(head) - baseline(r)) <= tol) band.push(r);
    else bands.push([r]);
  }
  return bands.flatMap((b) => b.sort((p, q) => p.bounds.x - q.bounds.x));
}

/** The spaces to put between two joined pieces for each gap. */
export function joinSpaces(texts: readonly string[], gapRatios: readonly number[]): string {
  const spaced = gapRatios.filter((g) => g > 0.2);
  const typical = spaced.length < 2 ? 0.5 : Math.min(1, Math.max(0.3, median(spaced)));
  let out = texts[0] ?? '';
  gapRatios.forEach((ratio, k) => {
    const nextText = texts[k + 1];
    let spaces = 0;
    if (ratio > 0.2) {
      const rel = ratio / typical;
      spaces = rel < 1.7 ? 1 : Math.max(2, Math.round(rel));
    }
    const present = (/\s*$/.exec(out)?.[0].length ?? 0) + (/^\s*/.exec(nextText)?.[0].length ?? 0);
    out += ' '.repeat(Math.max(0, spaces - present)) + nextText;
  });
  return out;
}

function makeLine(members: TextRun[]): TextRun {
  if (members.length === 1) return members[0];
  const first = members[0];
  const size = Math.max(...members.map((m) => m.fontSize));
  const ratios = members.slice(1).map((m, k) => (m.bounds.x - right(members[k])) / scaleOf(size));
  const texts = members.map((m) => m.text);
  const text = joinSpaces(texts, ratios);
  // Where each member starts in the joined text.
  const starts: number[] = [];
  let at = 0;
  for (const t of texts) {
    const found = text.indexOf(t, at);
    starts.push(found < 0 ? at : found);
    at = (found < 0 ? at : found) + t.length;
  }
  return {
    ...first,
    text,
    bounds: union(members),
    fontSize: first.fontSize,
    mergedFromPtrs: members.map((m) => m.pdfiumObjPtr),
    mergedFromTexts: texts,
    mergedFromBounds: members.map((m) => ({ x: m.bounds.x, right: right(m) })),
    mergedFromCharStarts: starts,
    charStartsX: null,
    charEndsX: null,
    charPositionsKey: null,
  };
}

/** Joins the runs of one form container into lines. */
export function groupLines(runs: readonly TextRun[]): TextRun[] {
  const lines: TextRun[][] = [];
  let current: TextRun[] = [];
  for (const r of readingOrder(runs)) {
    const head = current[0];
    const prev = current[current.length - 1];
    if (head) {
      const lineSize = scaleOf(Math.max(...current.map((m) => m.fontSize)));
      const gap = r.bounds.x - right(prev);
      const loneBullet = current.length === 1 && BULLETS.has(prev.text.trim());
      const maxGap = loneBullet ? 2 * scaleOf(r.fontSize) : Math.max(12, 0.5 * scaleOf(r.fontSize));
      const sameBaseline = Math.abs(baseline(r) - baseline(head)) <= 0.4 * lineSize;
      if (sameBaseline && gap >= -0.25 * scaleOf(r.fontSize) && gap <= maxGap) {
        current.push(r);
        continue;
      }
      lines.push(current);
    }
    current = [r];
  }
  if (current.length) lines.push(current);
  return lines.flatMap((members) => {
    if (members.length > 2) {
      // Pieces starting almost on top of each other are overprinted text, not one line.
      const size = scaleOf(Math.max(...members.map((m) => m.fontSize)));
      const close = members.slice(1).filter((m, k) => m.bounds.x - members[k].bounds.x < 0.12 * size).length;
      if (close / (members.length - 1) > 0.3) return members;
    }
    return [makeLine(members)];
  });
}

const leftOf = (r: TextRun): number => r.bounds.x;
const sameColour = (p: TextRun, q: TextRun): boolean =>
  p.fill.r === q.fill.r && p.fill.g === q.fill.g && p.fill.b === q.fill.b && p.fill.a === q.fill.a;

/** Splits lines into columns when the page has lines side by side on one baseline. */
function columns(lines: readonly TextRun[]): TextRun[][] {
  if (lines.length < 4) return [[...lines]];
  let sideBySide = 0;
  for (let i = 0; i < lines.length && sideBySide < 2; i += 1) {
    for (let j = i + 1; j < lines.length; j += 1) {
      const p = lines[i];
      const q = lines[j];
      const near = Math.abs(baseline(p) - baseline(q)) <= 0.6 * Math.min(p.fontSize, q.fontSize);
      const apart = Math.max(leftOf(q) - right(p), leftOf(p) - right(q)) >= 24;
      if (near && apart) sideBySide += 1;
    }
  }
  if (sideBySide < 2) return [[...lines]];
  const starts: number[] = [];
  for (const x of [...lines].map(leftOf).sort((p, q) => p - q)) {
    if (!starts.length || x - starts[starts.length - 1] > 14) starts.push(x);
  }
  const groups = starts.map(() => [] as TextRun[]);
  for (const l of lines) {
    let best = 0;
    starts.forEach((s, k) => {
      if (Math.abs(leftOf(l) - s) < Math.abs(leftOf(l) - starts[best])) best = k;
    });
    groups[best].push(l);
  }
  return groups.filter((g) => g.length);
}

function makeParagraph(lines: TextRun[]): TextRun {
  if (lines.length === 1) return lines[0];
  const first = lines[0];
  const gaps = lines.slice(1).map((l, k) => baseline(lines[k]) - baseline(l));
  const slots: LineSlot[] = [];
  let at = 0;
  for (const l of lines) {
    slots.push({
      startChar: at,
      endChar: at + l.text.length,
      baselineY: baseline(l),
      matrixE: l.matrix.e,
      containerPtr: l.containerPtr,
      fontId: l.fontId,
      fontSize: l.fontSize,
      fontSubset: l.fontSubset,
      mergedFromPtrs: l.mergedFromPtrs ?? [l.pdfiumObjPtr],
      mergedFromTexts: l.mergedFromTexts ?? [l.text],
      mergedFromBounds: l.mergedFromBounds ?? [{ x: l.bounds.x, right: right(l) }],
      mergedFromCharStarts: l.mergedFromCharStarts ?? [0],
    });
    at += l.text.length + 1;
  }
  return {
    ...blankRun(first),
    ...first,
    text: lines.map((l) => l.text).join('\n'),
    bounds: union(lines),
    mergedFromPtrs: null,
    mergedFromTexts: null,
    mergedFromBounds: null,
    mergedFromCharStarts: null,
    charStartsX: null,
    charEndsX: null,
    charPositionsKey: null,
    paragraphLineHeight: median(gaps),
    paragraphMemberPtrs: lines.map((l) => l.pdfiumObjPtr),
    paragraphMemberContainers: lines.map((l) => l.containerPtr),
    paragraphMemberFs: lines.map(baseline),
    paragraphLeafPtrs: lines.flatMap((l) => l.mergedFromPtrs ?? [l.pdfiumObjPtr]),
    paragraphLeafContainers: lines.flatMap((l) => (l.mergedFromPtrs ?? [l.pdfiumObjPtr]).map(() => l.containerPtr)),
    paragraphLineSlots: slots,
    paragraphSoftStarts: [],
  };
}

/** Joins lines into paragraphs, column by column. */
export function groupParagraphs(lines: readonly TextRun[]): TextRun[] {
  const out: TextRun[] = [];
  for (const column of columns(lines)) {
    let current: TextRun[] = [];
    let gaps: number[] = [];
    for (const l of readingOrder(column)) {
      const prev = current[current.length - 1];
      if (prev) {
        const head = current[0];
        const leftmost = Math.min(...current.map(leftOf));
        const gap = baseline(prev) - baseline(l);
        const offset = leftOf(l) - leftmost;
        const sameStyle =
          l.fontName === head.fontName && Math.round(l.fontSize) === Math.round(head.fontSize) && sameColour(l, head);
        const gapFits =
          current.length === 1
            ? gap >= 0.6 * l.fontSize && gap <= 2 * l.fontSize
            : Math.abs(gap - median(gaps)) <= 0.25 * median(gaps);
        if (sameStyle && offset >= -2 && offset <= 12 && gapFits) {
          current.push(l);
          gaps.push(gap);
          continue;
        }
        out.push(makeParagraph(current));
      }
      current = [l];
      gaps = [];
    }
    if (current.length) out.push(makeParagraph(current));
  }
  return out;
}
