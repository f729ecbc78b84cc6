import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { useViewer } from '../context';

/** The tools the strip offers, with their English names (the keys follow the tool ids). */
const STRIP_TOOLS: Array<[string, string]> = [
  ['select', 'Select'],
  ['highlight', 'Highlight'],
  ['underline', 'Underline'],
  ['strikeout', 'Strikeout'],
  ['squiggly', 'Squiggly'],
  ['ink', 'Pen'],
  ['inkHighlighter', 'Ink Highlighter'],
  ['square', 'Square'],
  ['circle', 'Circle'],
  ['line', 'Line'],
  ['lineArrow', 'Arrow'],
  ['polyline', 'Polyline'],
  ['polygon', 'Polygon'],
  ['text', 'Text'],
  ['note', 'Note'],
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
      {STRIP_TOOLS.map(([id, name]) => {
        const pressed = id === 'select' ? active === null : active === id;
        return (
          <button
            key={id}
            type="button"
            data-tool-id={id}
            aria-pressed={pressed}
            onClick={() => annotationApiRef.current?.activateAnnotationTool(id === active ? 'select' : id)}
          >
            {t(`viewer.annotationTools.${id}`, name)}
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
