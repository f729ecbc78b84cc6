// The texts of the Auto Rotate detection report.
import type { TFunction } from 'i18next';
import type { AutoRotatePageReport, AutoRotateReport, RotateMethod, RotateNote } from './autoRotateOperation';

export interface PageLine {
  page: string;
  turn: string;
  confidence: string | null;
  note: string | null;
  badge: string;
  turned: boolean;
}

const turns = (page: AutoRotatePageReport) => page.apply && !!page.correction;

export function reportSummary(report: AutoRotateReport, t: TFunction): string {
  const total = report.totalPages ?? report.pages.length;
  const rotated = report.pages.filter(turns).length;
  return t('autoRotate.report.summary', '{{rotated}} of {{total}} pages rotated, {{unchanged}} left as they are', {
    rotated,
    total,
    unchanged: total - rotated,
  });
}

function noteText(note: RotateNote, t: TFunction): string {
  switch (note) {
    case 'tooFewGlyphs':
      return t('autoRotate.note.tooFewGlyphs', 'Too little text');
    case 'noDominantDirection':
      return t('autoRotate.note.noDominantDirection', 'Mixed text directions');
    case 'tesseractUnavailable':
      return t('autoRotate.note.tesseractUnavailable', 'OCR not installed');
    case 'blankPage':
      return t('autoRotate.note.blankPage', 'Page is blank');
    case 'osdFailed':
      return t('autoRotate.note.osdFailed', 'No readable text found');
    case 'osdNoVerdict':
      return t('autoRotate.note.osdNoVerdict', 'Could not tell which way up');
    case 'belowThreshold':
      return t('autoRotate.note.belowThreshold', 'Below threshold');
    case 'inferredFromDocument':
      return t('autoRotate.note.inferredFromDocument', 'Same as the other pages');
  }
}

function badgeText(method: RotateMethod, t: TFunction): string {
  switch (method) {
    case 'text':
      return t('autoRotate.method.text', 'Text');
    case 'osd':
      return t('autoRotate.method.osd', 'OCR');
    case 'inferred':
      return t('autoRotate.method.inferred', 'Matched');
    default:
      return t('autoRotate.method.none', 'Skipped');
  }
}

export function pageLine(page: AutoRotatePageReport, t: TFunction): PageLine {
  const turned = turns(page);
  const value =
    page.confidence === null || page.confidence === undefined
      ? null
      : page.method === 'text'
        ? `${page.confidence.toFixed(1)}%`
        : page.confidence.toFixed(2);
  return {
    page: t('autoRotate.report.page', 'Page {{number}}', { number: page.pageNumber }),
    turn: turned ? t('autoRotate.report.turn', '{{degrees}}° CW', { degrees: page.correction }) : t('autoRotate.report.noChange', 'No change'),
    confidence: value === null ? null : t('autoRotate.report.confidence', 'Confidence {{value}}', { value }),
    note: page.note ? noteText(page.note, t) : null,
    badge: badgeText(page.method, t),
    turned,
  };
}
