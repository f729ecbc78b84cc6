import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { useViewer } from '../context';

/** The tools the strip offers, with their labels. */
const STRIP_TOOLS: Array<[string, (t: TFunction) => string]> = [
  ['select', (t) => t('viewer.annotationTools.select', 'Select')],
  ['highlight', (t) => t('viewer.annotationTools.highlight', 'Highlight')],
  ['underline', (t) => t('viewer.annotationTools.underline', 'Underline')],
  ['strikeout', (t) => t('viewer.annotationTools.strikeout', 'Strikeout')],
  ['squiggly', (t) => t('viewer.annotationTools.squiggly', 'Squiggly')],
  ['ink', (t) => t('viewer.annotationTools.ink', 'Pen')],
  ['inkHighlighter', (t) => t('viewer.annotationTools.inkHighlighter', 'Ink Highlighter')],
  ['square', (t) => t('viewer.annotationTools.square', 'Square')],
  ['circle', (t) => t('viewer.annotationTools.circle', 'Circle')],
  ['line', (t) => t('viewer.annotationTools.line', 'Line')],
  ['lineArrow', (t) => t('viewer.annotationTools.lineArrow', 'Arrow')],
  ['polyline', (t) => t('viewer.annotationTools.polyline', 'Polyline')],
  ['polygon', (t) => t('viewer.annotationTools.polygon', 'Polygon')],
  ['text', (t) => t('viewer.annotationTools.text', 'Text')],
  ['note', (t) => t('viewer.annotationTools.note', 'Note')],
];

/**
 * The annotation tools over the page area while the annotate tool is selected: arm a tool, undo and redo, and write
 * the annotations into the file.
 */
export function AnnotationToolStrip({ documentId }: { documentId: string }) {
  const { t } = useTranslation();
  const { annotationApiRef, historyApiRef, applyChanges } = useViewer();
  const { provides: annotation } = useAnnotationCapability();
  const { provides: history } = useHistoryCapability();
  const [active, setActive] = useState<string | null>(null);
  const [, setTick] = useState(0);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!annotation) return;
    const scope = annotation.forDocument(documentId);
    setActive(scope.getActiveTool()?.id ?? null);
    return scope.onActiveToolChange((tool) => setActive(tool?.id ?? null));
  }, [annotation, documentId]);
  useEffect(() => {
    if (!history) return;
    return history.forDocument(documentId).onHistoryChange(() => setTick((n) => n + 1));
  }, [history, documentId]);

  const canUndo = historyApiRef.current?.canUndo() ?? false;
  const canRedo = historyApiRef.current?.canRedo() ?? false;
  const save = async () => {
    setSaving(true);
    try {
      await applyChanges();
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="viewer-annotation-strip" role="toolbar" aria-label={t('viewer.annotationTools.label', 'Annotation tools')} data-testid="annotation-tool-strip">
      {STRIP_TOOLS.map(([id, label]) => {
        const pressed = id === 'select' ? active === null : active === id;
        return (
          <button
            key={id}
            type="button"
            data-tool-id={id}
            aria-pressed={pressed}
            onClick={() => annotationApiRef.current?.activateAnnotationTool(id === active ? 'select' : id)}
          >
            {label(t)}
          </button>
        );
      })}
      <span className="viewer-annotation-strip__gap" />
      <button type="button" data-testid="annotation-undo" disabled={!canUndo} onClick={() => historyApiRef.current?.undo()}>
        {t('viewer.annotationTools.undo', 'Undo')}
      </button>
      <button type="button" data-testid="annotation-redo" disabled={!canRedo} onClick={() => historyApiRef.current?.redo()}>
        {t('viewer.annotationTools.redo', 'Redo')}
      </button>
      <button type="button" data-testid="annotation-apply" disabled={saving} onClick={() => void save()}>
        {t('viewer.annotationTools.apply', 'Apply changes')}
      </button>
    </div>
  );
}
