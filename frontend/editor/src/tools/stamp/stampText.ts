// The stamp text variables as the preview fills them in, the offered templates, and the preview's placement.
import type { Alphabet } from '../content/contentOperations';

export const STAMP_VARIABLES = [
  '@date',
  '@datetime',
  '@time',
  '@year',
  '@month',
  '@day',
  '@page_number',
  '@page',
  '@total_pages',
  '@page_count',
  '@filename',
  '@filename_full',
  '@author',
  '@title',
  '@subject',
  '@uuid',
] as const;

export const SAMPLE_FILE_NAME = 'sample-document.pdf';

const pad = (n: number) => String(n).padStart(2, '0');
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** A date in a stamp format: only yyyy, yy, MMMM, MMM, MM, dd, HH, hh, mm and ss are read. */
export function formatStampDate(format: string, d: Date): string {
  return format.replace(/yyyy|yy|MMMM|MMM|MM|dd|HH|hh|mm|ss/g, (token) => {
    switch (token) {
      case 'yyyy':
        return String(d.getFullYear());
      case 'yy':
        return pad(d.getFullYear() % 100);
      case 'MMMM':
        return MONTHS[d.getMonth()];
      case 'MMM':
        return MONTHS[d.getMonth()].slice(0, 3);
      case 'MM':
        return pad(d.getMonth() + 1);
      case 'dd':
        return pad(d.getDate());
      case 'HH':
        return pad(d.getHours());
      case 'hh':
        return pad(d.getHours() % 12 === 0 ? 12 : d.getHours() % 12);
      case 'mm':
        return pad(d.getMinutes());
      default:
        return pad(d.getSeconds());
    }
  });
}

const VARIABLE_PATTERN = new RegExp(
  ['@@', '\\\\n', '@date\\{([^}]*)\\}', ...[...STAMP_VARIABLES].sort((a, b) => b.length - a.length)].join('|'),
  'g',
);

/** The preview's stamp text: dates, file names and placeholders for what only the server knows. */
export function previewStampText(template: string, fileName: string | null | undefined, now = new Date()): string {
  const full = fileName || SAMPLE_FILE_NAME;
  const dot = full.lastIndexOf('.');
  const values: Record<(typeof STAMP_VARIABLES)[number], string> = {
    '@date': formatStampDate('yyyy-MM-dd', now),
    '@datetime': formatStampDate('yyyy-MM-dd HH:mm:ss', now),
    '@time': formatStampDate('HH:mm:ss', now),
    '@year': formatStampDate('yyyy', now),
    '@month': formatStampDate('MM', now),
    '@day': formatStampDate('dd', now),
    '@page_number': '?',
    '@page': '?',
    '@total_pages': '?',
    '@page_count': '?',
    '@filename': dot > 0 ? full.slice(0, dot) : full,
    '@filename_full': full,
    '@author': '?',
    '@title': '?',
    '@subject': '?',
    '@uuid': '????????',
  };
  // One pass: "@@", then the "@date{format}" forms, then the names, longer before the shorter they begin with;
  // filled-in values are never read again.
  return template.replace(VARIABLE_PATTERN, (match, format: string | undefined) => {
    if (match === '@@') return '@';
    if (match === '\\n') return '\n';
    if (format !== undefined) return formatStampDate(format, now);
    return values[match as (typeof STAMP_VARIABLES)[number]];
  });
}

export interface StampTemplate {
  id: string;
  text: string;
  position: number;
}

export const STAMP_TEMPLATES: readonly StampTemplate[] = [
  { id: 'pageNumbers', text: 'Page @page_number of @total_pages', position: 2 },
  { id: 'draft', text: 'DRAFT - @date', position: 5 },
  { id: 'documentInfo', text: '@filename\\nCreated: @date{dd MMM yyyy}', position: 7 },
  { id: 'legalFooter', text: '© @year - All Rights Reserved\\n@filename - Page @page_number', position: 2 },
  { id: 'europeanDate', text: '@date{dd/MM/yyyy}', position: 9 },
  { id: 'timestamp', text: '@date{dd/MM/yyyy HH:mm}', position: 9 },
];

export interface AlphabetMetrics {
  scale: number;
  capHeightRatio: number;
  defaultFontSize: number;
  fontStack: string;
  widthFactor: number;
}

export const ALPHABET_METRICS: Record<Alphabet, AlphabetMetrics> = {
  roman: { scale: 1 / 1.18, capHeightRatio: 0.7, defaultFontSize: 80, fontStack: 'Noto Sans, Arial, Helvetica, sans-serif', widthFactor: 0.9 },
  arabic: { scale: 1.2, capHeightRatio: 0.68, defaultFontSize: 80, fontStack: 'Noto Sans Arabic, Arial Unicode MS, sans-serif', widthFactor: 0.92 },
  japanese: { scale: 1 / 1.2, capHeightRatio: 0.72, defaultFontSize: 80, fontStack: 'Noto Sans JP, Yu Gothic, Hiragino Sans, sans-serif', widthFactor: 0.88 },
  korean: { scale: 1 / 1.05, capHeightRatio: 0.72, defaultFontSize: 80, fontStack: 'Noto Sans KR, Malgun Gothic, Dotum, sans-serif', widthFactor: 0.88 },
  chinese: { scale: 1 / 1.2, capHeightRatio: 0.72, defaultFontSize: 30, fontStack: 'Noto Sans SC, Microsoft YaHei, SimSun, sans-serif', widthFactor: 0.88 },
  thai: { scale: 1 / 1.2, capHeightRatio: 0.66, defaultFontSize: 80, fontStack: 'Noto Sans Thai, Tahoma, sans-serif', widthFactor: 0.92 },
};

export const MARGIN_FACTORS = { small: 0.02, medium: 0.035, large: 0.05, 'x-large': 0.075 } as const;
export const DEFAULT_PAGE_SIZE = { width: 595.28, height: 841.89 };

/** The page the preview shows: the first number of the page list, or the start of its first range; else 1. */
export function firstStampPage(pageNumbers: string): number {
  const m = /^\s*(\d+)/.exec(pageNumbers.split(',')[0] ?? '');
  const n = m ? Number(m[1]) : NaN;
  return Number.isInteger(n) && n >= 1 ? n : 1;
}

export interface StampBoxInput {
  page: { width: number; height: number };
  position: number;
  margin: keyof typeof MARGIN_FACTORS;
  fontSize: number;
  alphabet: Alphabet;
  /** The measured width of the first text line at fontSize, in points; null for an image. */
  textWidth: number | null;
  /** Width / height of the image; used when textWidth is null. */
  imageAspect: number;
  overrideX: number;
  overrideY: number;
}

/** The stamp's box on the page in points, y from the bottom, kept inside the page. */
export function stampBox(input: StampBoxInput): { x: number; y: number; width: number; height: number } {
  const { page, position, fontSize, alphabet, textWidth } = input;
  const a = ALPHABET_METRICS[alphabet] ?? ALPHABET_METRICS.roman;
  const margin = ((page.width + page.height) / 2) * MARGIN_FACTORS[input.margin];
  const isText = textWidth !== null;
  const height = isText ? fontSize * a.scale : fontSize;
  const width = isText ? textWidth * a.widthFactor : height * input.imageAspect;
  const cap = isText ? height * a.capHeightRatio : height;
  const column = position % 3;
  const row = Math.floor((position - 1) / 3);
  let x = column === 1 ? margin : column === 2 ? (page.width - width) / 2 : page.width - width - margin;
  let y = row === 0 ? page.height - cap - margin : row === 1 ? (page.height - cap) / 2 : margin;
  if (input.overrideX >= 0 && input.overrideY >= 0) {
    x = input.overrideX;
    y = input.overrideY;
  }
  x = Math.min(Math.max(0, x), Math.max(0, page.width - width));
  y = Math.min(Math.max(0, y), Math.max(0, page.height - height));
  return { x, y, width, height };
}
