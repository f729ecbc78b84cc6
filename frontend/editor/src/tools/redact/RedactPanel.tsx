// The redact tool: automatic redaction of words and patterns on the processing server, or manual marks in the viewer.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { useAllFiles } from '../../documents';
import { useRedaction } from '../../signing/redaction/RedactionProvider';
import { useViewer } from '../../viewer/context';
import { useNavigationActions, useNavigationState } from '../../workbench/navigation/NavigationContext';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { createToolFlow } from '../shared/createToolFlow';
import type { ToolSettingsProps } from '../shared/serverTool';
import { useBaseTool } from '../shared/useBaseTool';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import { addWord, elsewherePlaces, paddingFromText, redactTool, type ElsewherePlace, type RedactParameters } from './redactTool';
import './redact.css';
import { ColorPickerButton } from '../../signing/shared/ColorPickerModal';

/** What an automatic redaction also cut outside the page text; nothing when the server reported nothing. */
export function ElsewhereReport({ reports }: { reports: string[] }) {
  const { t } = useTranslation();
  const places = elsewherePlaces(reports);
  if (places.length === 0) return null;
  const names: Record<ElsewherePlace, string> = {
    annotations: t('redact.elsewhere.annotations', 'annotations'),
    formFields: t('redact.elsewhere.formFields', 'form fields'),
    bookmarks: t('redact.elsewhere.bookmarks', 'bookmarks'),
    documentInformation: t('redact.elsewhere.documentInformation', 'document information'),
    metadata: t('redact.elsewhere.metadata', 'metadata'),
    embeddedFiles: t('redact.elsewhere.embeddedFiles', 'embedded files'),
    other: t('redact.elsewhere.other', 'other parts of the file'),
  };
  return (
    <p className="tool-setting__hint" data-testid="redact-elsewhere">
      {t('redact.elsewhere.title', 'Also removed from: {{places}}', { places: places.map((place) => names[place]).join(', ') })}
    </p>
  );
}

/** The two modes; both need files in the workbench. */
export function ModeSelector({ mode, onChange, hasFiles }: { mode: RedactParameters['mode']; onChange: (m: RedactParameters['mode']) => void; hasFiles: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="tool-setting" role="radiogroup" aria-label={t('redact.modeSelector.mode', 'Mode')} data-testid="redact-mode">
      <span className="tool-setting__label">{t('redact.modeSelector.mode', 'Mode')}</span>
      <div className="redact-modes">
        {(['automatic', 'manual'] as const).map((m) => (
          <button
            key={m}
            type="button"
            role="radio"
            aria-checked={mode === m}
            className={`redact-mode${mode === m ? ' is-active' : ''}`}
            disabled={!hasFiles}
            title={!hasFiles && m === 'automatic' ? t('redact.modeSelector.noFiles', 'Upload files to use automatic redaction') : undefined}
            data-testid={`redact-mode-${m}`}
            onClick={() => onChange(m)}
          >
            {m === 'automatic' ? t('redact.modeSelector.automatic', 'Automatic') : t('redact.modeSelector.manual', 'Manual')}
          </button>
        ))}
      </div>
    </div>
  );
}

export function WordsToRedact({ words, onChange, disabled }: { words: string[]; onChange: (w: string[]) => void; disabled?: boolean }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const add = () => {
    onChange(addWord(words, text));
    setText('');
  };
  return (
    <div className="tool-setting" data-testid="redact-words">
      <span className="tool-setting__label">{t('redact.auto.wordsToRedact.title', 'Words to Redact')}</span>
      <ul className="redact-words">
        {words.map((w) => (
          <li key={w} className="redact-word">
            <span className="ph-no-capture">{w}</span>
            <button type="button" aria-label={t('common.remove', 'Remove')} disabled={disabled} onClick={() => onChange(words.filter((x) => x !== w))}>
              ×
            </button>
          </li>
        ))}
      </ul>
      <div className="redact-add">
        <input
          className="tool-text"
          type="text"
          value={text}
          disabled={disabled}
          placeholder={t('redact.auto.wordsToRedact.placeholder', 'Enter a word')}
          data-testid="redact-word-input"
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              add();
            }
          }}
        />
        <Button variant="secondary" disabled={disabled} data-testid="redact-word-add" onClick={add}>
          + {t('redact.auto.wordsToRedact.add', 'Add')}
        </Button>
      </div>
      <span className="tool-setting__hint">{t('redact.auto.wordsToRedact.examples', 'Examples: Confidential, Top-Secret')}</span>
    </div>
  );
}

export function AdvancedRedactSettings({ parameters, onParameterChange, disabled }: ToolSettingsProps<RedactParameters>) {
  const { t } = useTranslation();
  const [padding, setPadding] = useState(String(parameters.customPadding));
  useEffect(() => setPadding((p) => (paddingFromText(p) === parameters.customPadding && p.trim() !== '' ? p : String(parameters.customPadding))), [parameters.customPadding]);
  return (
    <div className="redact-advanced">
      <div className="content-row">
        <ColorPickerButton label={t('redact.auto.colorLabel', 'Box Colour')} value={parameters.redactColor} disabled={disabled} testId="redact-color" onChange={(c) => onParameterChange('redactColor', c)} />
        <span className="tool-setting__label">{t('redact.auto.colorLabel', 'Box Colour')}</span>
      </div>
      <label className="tool-setting">
        <span className="tool-setting__label">{t('redact.auto.paddingLabel', 'Custom Extra Padding')}</span>
        <input
          className="tool-number"
          type="number"
          min={0}
          max={10}
          step={0.1}
          value={padding}
          disabled={disabled}
          onChange={(e) => {
            setPadding(e.target.value);
            onParameterChange('customPadding', paddingFromText(e.target.value));
          }}
        />
      </label>
      <ToggleSwitch checked={parameters.useRegex} disabled={disabled} onChange={(v) => onParameterChange('useRegex', v)} label={t('redact.auto.useRegexLabel', 'Use Regex')} />
      <ToggleSwitch checked={parameters.wholeWordSearch} disabled={disabled} onChange={(v) => onParameterChange('wholeWordSearch', v)} label={t('redact.auto.wholeWordSearchLabel', 'Whole Word Search')} />
      <ToggleSwitch checked={parameters.caseSensitive} disabled={disabled} onChange={(v) => onParameterChange('caseSensitive', v)} label={t('redact.auto.caseSensitiveLabel', 'Case Sensitive Matching')} />
      <ToggleSwitch
        checked={parameters.convertPDFToImage}
        disabled={disabled}
        onChange={(v) => onParameterChange('convertPDFToImage', v)}
        label={t('redact.auto.convertPDFToImageLabel', 'Convert PDF to PDF-Image (Used to remove text behind the box)')}
      />
    </div>
  );
}

/** The manual mode's controls: the mark colour, applying the pending marks and saving the new version. */
function ManualControls() {
  const { t } = useTranslation();
  const redaction = useRedaction();
  const { applyChanges } = useViewer();
  const { hasUnsavedChanges } = useNavigationState();
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    try {
      await applyChanges();
      redaction.setRedactionsApplied(false);
      redaction.setPendingCount(0);
    } finally {
      setSaving(false);
    }
  };
  const canSave = redaction.pendingCount > 0 || redaction.redactionsApplied || hasUnsavedChanges;
  return (
    <div className="redact-manual" data-testid="redact-manual">
      <span className="tool-setting__label">{t('redact.manual.tools', 'Redaction Tools')}</span>
      <p className="tool-setting__hint">{t('redact.manual.instructions', 'Select text or draw areas on the PDF to mark content for redaction.')}</p>
      <div className="redact-modes">
        <button type="button" className={`redact-mode${redaction.activeType === 'redactSelection' ? ' is-active' : ''}`} disabled={!redaction.isBridgeReady} onClick={redaction.activateTextSelection}>
          {t('redact.manual.selectText', 'Select text')}
        </button>
        <button type="button" className={`redact-mode${redaction.activeType === 'marqueeRedact' ? ' is-active' : ''}`} disabled={!redaction.isBridgeReady} onClick={redaction.activateMarquee}>
          {t('redact.manual.drawArea', 'Draw area')}
        </button>
      </div>
      <div className="content-row">
        <ColorPickerButton label={t('redact.manual.colour', 'Redaction Colour')} value={redaction.manualRedactColor} disabled={!redaction.isBridgeReady} onChange={redaction.setManualRedactColor} />
        <span className="tool-setting__label">{t('redact.manual.colour', 'Redaction Colour')}</span>
      </div>
      <p className="tool-setting__hint" data-testid="redact-apply-save-hint">
        {t('redact.manual.applySaveHint', 'Apply Redactions blacks out the marked content; Save Changes then keeps the result as a new version of the file.')}
      </p>
      {redaction.pendingCount > 0 && (
        <Button variant="primary" className="redact-danger" data-testid="redact-apply-all" onClick={() => void redaction.commitAllPending()}>
          {t('viewer.redaction.applyAll', 'Apply Redactions')} ({redaction.pendingCount})
        </Button>
      )}
      <Button variant="primary" data-testid="redact-save" disabled={!canSave || saving} onClick={() => void save()}>
        {t('annotation.saveChanges', 'Save Changes')}
      </Button>
    </div>
  );
}

const ACTIVATION_DELAY_MS = 50;

export default function RedactPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('redact', redactTool.useParameters, redactTool.useOperation, props);
  const { params, operation } = base;
  const p = params.parameters;
  const { fileIds } = useAllFiles();
  const hasWorkbenchFiles = fileIds.length > 0;
  const redaction = useRedaction();
  const navigation = useNavigationActions();
  const navState = useNavigationState();
  const { annotationApiRef } = useViewer();
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const switched = useRef(false);
  const activated = useRef(false);
  const manual = p.mode === 'manual';

  const redactionRef = useRef(redaction);
  redactionRef.current = redaction;

  const enterManual = () => {
    redactionRef.current.setRedactionConfig({ ...p, mode: 'manual' });
    redactionRef.current.setRedactionMode(true);
    if (!switched.current) {
      switched.current = true;
      navigation.setWorkbench('viewer');
    }
  };

  const chooseMode = (mode: RedactParameters['mode']) => {
    params.updateParameter('mode', mode);
    if (mode === 'manual' && hasWorkbenchFiles) enterManual();
    if (mode === 'automatic') {
      redaction.setRedactionConfig(null);
      redaction.setRedactionMode(false);
      redaction.deactivateRedact();
      activated.current = false;
    }
  };

  // A saved manual mode comes back when the panel opens with files.
  useEffect(() => {
    if (manual && hasWorkbenchFiles && !redactionRef.current.redactionConfig) enterManual();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [manual, hasWorkbenchFiles]);

  // Marks made from the viewer's selection menu bring the manual controls.
  useEffect(() => {
    if (redaction.pendingCount > 0 && !manual && !base.hasResults && hasWorkbenchFiles) chooseMode('manual');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [redaction.pendingCount > 0]);

  // Manual marking starts once the viewer's bridge is there (annotation tools put away first).
  useEffect(() => {
    if (!manual || !redaction.isBridgeReady || activated.current || navState.showNavigationWarning) return;
    const bridge = redaction.redactionApiRef.current;
    if (bridge?.isRedactActive()) {
      activated.current = true;
      return;
    }
    activated.current = true;
    try {
      annotationApiRef.current?.deactivateTools();
    } catch (error) {
      console.log('Unable to deactivate annotation tools:', error);
    }
    const timer = setTimeout(() => redactionRef.current.activateManualRedact(), ACTIVATION_DELAY_MS);
    return () => clearTimeout(timer);
  }, [manual, redaction.isBridgeReady, redaction.redactionApiRef, navState.showNavigationWarning, annotationApiRef]);

  // Leaving the tool ends redaction mode.
  useEffect(
    () => () => {
      redactionRef.current.setRedactionMode(false);
      redactionRef.current.deactivateRedact();
    },
    [],
  );

  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults, minFiles: base.minFiles, isVisible: !manual },
    steps: [
      {
        title: t('redact.modeSelector.title', 'Redaction Method'),
        tooltip: t('redact.modeSelector.tooltip', 'Automatic finds words and patterns on the server; manual lets you mark text and areas in the viewer.'),
        isCollapsed: base.hasResults,
        onCollapsedClick: base.handleSettingsReset,
        content: <ModeSelector mode={p.mode} onChange={chooseMode} hasFiles={hasWorkbenchFiles} />,
      },
      {
        title: t('redact.auto.settings.title', 'Redaction Settings'),
        isVisible: !manual,
        isCollapsed: base.hasResults,
        onCollapsedClick: base.handleSettingsReset,
        content: <WordsToRedact words={p.wordsToRedact} onChange={(w) => params.updateParameter('wordsToRedact', w)} disabled={operation.isLoading} />,
      },
      {
        title: t('redact.auto.advanced.title', 'Advanced Settings'),
        isVisible: !manual,
        isCollapsed: base.hasResults || !advancedOpen,
        onCollapsedClick: () => setAdvancedOpen(true),
        content: <AdvancedRedactSettings parameters={p} onParameterChange={params.updateParameter} disabled={operation.isLoading} />,
      },
      {
        title: t('redact.manual.title', 'Manual Redaction Controls'),
        isVisible: manual,
        content: <ManualControls />,
      },
    ],
    executeButton: {
      text: t('redact.submit', 'Redact'),
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !manual && !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'redact-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('redact.title', 'Redaction Results'),
      notice: <ElsewhereReport reports={operation.headerReports} />,
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: 'redact',
    },
  });
}

/** The redact step of an automation: manual marks cannot be made there. */
export function RedactSettings({ parameters, onParameterChange, disabled }: ToolSettingsProps<RedactParameters>) {
  const { t } = useTranslation();
  return (
    <div className="tool-step__content">
      <ModeSelector mode={parameters.mode} onChange={(m) => onParameterChange('mode', m)} hasFiles />
      {parameters.mode === 'automatic' ? (
        <>
          <WordsToRedact words={parameters.wordsToRedact} onChange={(w) => onParameterChange('wordsToRedact', w)} disabled={disabled} />
          <AdvancedRedactSettings parameters={parameters} onParameterChange={onParameterChange} disabled={disabled} />
        </>
      ) : (
        <p className="tool-setting__hint">{t('redact.manual.automationHint', 'Manual redaction interface will be available here when implemented.')}</p>
      )}
    </div>
  );
}
