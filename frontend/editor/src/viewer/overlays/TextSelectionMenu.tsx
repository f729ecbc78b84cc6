import { useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { PdfAnnotationSubtype, PdfActionType, uuidV4 } from '@embedpdf/models';
import { useSelectionCapability } from '@embedpdf/plugin-selection/react';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import type { SelectionSelectionMenuProps } from '@embedpdf/plugin-selection/react';
import { useNavigationActionsOptional } from '../../workbench/navigation/NavigationContext';
import { useToolWorkflowActionsOptional } from '../../workbench/workflow/ToolWorkflowContext';
import { SELECTION_MARKUP, type SelectionMarkup } from './annotationTools';
import { safeUrl } from './links';

const COPIED_MS = 2000;
/** Manual redaction marks are black until the redaction tool chooses another colour. */
const MANUAL_REDACTION_COLOUR = '#000000';

const MARKUP_BUTTONS: Array<[SelectionMarkup, (t: TFunction) => string]> = [
  ['highlight', (t) => t('viewer.annotationTools.highlight', 'Highlight')],
  ['strikeout', (t) => t('viewer.annotationTools.strikeout', 'Strikeout')],
  ['underline', (t) => t('viewer.annotationTools.underline', 'Underline')],
  ['squiggly', (t) => t('viewer.annotationTools.squiggly', 'Squiggly')],
];

/** The menu floating above the selected text (below it when there is no room above). */
export function TextSelectionMenu({ documentId, menuWrapperProps, placement, rect }: SelectionSelectionMenuProps & { documentId: string }) {
  const { t } = useTranslation();
  const { provides: selection } = useSelectionCapability();
  const { provides: annotation } = useAnnotationCapability();
  // A viewer shown outside the workbench has no tools to switch to.
  const nav = useNavigationActionsOptional();
  const workflow = useToolWorkflowActionsOptional();
  const [copied, setCopied] = useState(false);

  const scope = selection?.forDocument(documentId);
  const selectedText = async () => ((await scope?.getSelectedText().toPromise()) ?? []).join('\n');

  const finish = (tool = 'annotate') => {
    scope?.clear();
    nav?.setHasUnsavedChanges(true);
    workflow?.handleToolSelectForced(tool);
  };

  /** One annotation per page of the selection, then the selection is done. */
  const annotateSelection = (build: (group: { pageIndex: number; rect: unknown; segmentRects: unknown[] }) => Record<string, unknown>, tool?: string) => {
    if (!scope || !annotation) return;
    const target = annotation.forDocument(documentId);
    for (const group of scope.getFormattedSelection())
      target.createAnnotation(group.pageIndex, { id: uuidV4(), pageIndex: group.pageIndex, rect: group.rect, ...build(group) } as never);
    finish(tool);
  };

  const markup = async (kind: SelectionMarkup) => {
    const text = await selectedText();
    const style = SELECTION_MARKUP[kind];
    annotateSelection((group) => ({
      type: style.type,
      segmentRects: group.segmentRects,
      color: style.color,
      strokeColor: style.color,
      opacity: 1,
      ...(style.blendMode !== undefined ? { blendMode: style.blendMode } : {}),
      custom: { text, toolId: kind },
    }));
  };

  const copy = async () => {
    const text = await selectedText();
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // Without clipboard access the browser's own copy of the selection still works.
    }
    scope?.clear();
    setCopied(true);
    setTimeout(() => setCopied(false), COPIED_MS);
  };

  /** Marks the selection for redaction and hands over to the redaction tool. */
  const redact = () => {
    annotateSelection((group) => ({
      type: PdfAnnotationSubtype.REDACT,
      segmentRects: group.segmentRects,
      color: MANUAL_REDACTION_COLOUR,
      strokeColor: MANUAL_REDACTION_COLOUR,
      overlayColor: MANUAL_REDACTION_COLOUR,
      opacity: 1,
    }), 'redact');
  };

  const addLink = () => {
    const raw = window.prompt(t('viewer.selectionMenu.linkPrompt', 'Link address (URL)'));
    const url = raw ? safeUrl(raw) : null;
    if (!url) return;
    annotateSelection(() => ({ type: PdfAnnotationSubtype.LINK, target: { type: 'action', action: { type: PdfActionType.URI, uri: url } } }));
  };

  const above = placement?.suggestTop !== false;
  const style: CSSProperties = {
    ...menuWrapperProps.style,
    pointerEvents: 'auto',
    zIndex: 40,
  };
  const barStyle: CSSProperties = above ? { bottom: 'calc(100% + 8px)' } : { top: `calc(${rect.size.height}px + 8px)` };
  return (
    <div {...menuWrapperProps} style={style}>
      <div className="viewer-floating-menu" role="toolbar" data-testid="text-selection-menu" style={barStyle} onPointerDown={(e) => e.stopPropagation()}>
        <button type="button" onClick={() => void copy()}>
          {t('viewer.selectionMenu.copy', 'Copy')}
        </button>
        {MARKUP_BUTTONS.map(([kind, label]) => (
          <button key={kind} type="button" onClick={() => void markup(kind)}>
            {label(t)}
          </button>
        ))}
        <button type="button" onClick={redact}>
          {t('viewer.selectionMenu.redact', 'Redact')}
        </button>
        <button type="button" onClick={addLink}>
          {t('viewer.selectionMenu.addLink', 'Add link')}
        </button>
        {copied && (
          <span role="status" className="viewer-floating-menu__note">
            {t('viewer.selectionMenu.copied', 'Copied to clipboard')}
          </span>
        )}
      </div>
    </div>
  );
}
