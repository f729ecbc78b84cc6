import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { useWorkbenchBarButtons, useWorkbenchBarOptional } from '../../workbench/chrome/WorkbenchBarProvider';
import type { WorkbenchBarButton } from '../../workbench/chrome/workbenchBarModel';
import { useViewer } from '../context';
import { CalibrationDialog, RulerSettings } from '../ruler/RulerControls';
import { RulerProvider, useRuler, type RulerValue } from '../ruler/RulerProvider';
import { ReadAloudController, type UtteranceLike, type SynthesisLike } from '../readAloud/readAloudController';
import { ReadAloudButton } from '../readAloud/ReadAloudControls';
import { openPdfJsSource } from '../readAloud/pdfJsSource';
import { Live, useLive } from './live';
import { SignaturePreviewStore } from './signaturePreviews';
import './overlays.css';

/** The web view's speech synthesis, or nothing where it has none (WebKitGTK builds without speech, for one). */
function browserSpeech(): { synthesis: SynthesisLike | null; createUtterance: ((text: string) => UtteranceLike) | null } {
  const w = window as unknown as { speechSynthesis?: SynthesisLike; SpeechSynthesisUtterance?: new (text: string) => UtteranceLike };
  if (!w.speechSynthesis || typeof w.SpeechSynthesisUtterance !== 'function') return { synthesis: null, createUtterance: null };
  const Utterance = w.SpeechSynthesisUtterance;
  return { synthesis: w.speechSynthesis, createUtterance: (text) => new Utterance(text) };
}

interface ViewerToolsValue {
  readAloud: ReadAloudController;
  signaturePreviews: SignaturePreviewStore;
  /** The signature previews show the marks of the signing workspace's overlay. */
  followsSigningOverlay: boolean;
}

const ViewerToolsContext = createContext<ViewerToolsValue | null>(null);
export const useReadAloud = () => useContext(ViewerToolsContext)?.readAloud ?? null;
export const useSignaturePreviewStore = () => useContext(ViewerToolsContext)?.signaturePreviews ?? null;
export const useFollowsSigningOverlay = () => useContext(ViewerToolsContext)?.followsSigningOverlay ?? false;

/** Publishes the ruler's state to the bar, which is drawn outside the viewer's tree. */
function RulerPublisher({ live }: { live: Live<RulerValue | null> }) {
  const ruler = useRuler();
  useEffect(() => live.set(ruler), [live, ruler]);
  useEffect(() => () => live.set(null), [live]);
  return null;
}

function RulerSettingsButton({ live, label }: { live: Live<RulerValue | null>; label: string }) {
  const ruler = useLive(live);
  const [open, setOpen] = useState(false);
  if (!ruler) return null;
  return (
    <span className="viewer-tool-anchor" data-button-id="viewer-ruler-settings">
      <button type="button" className="workbench-bar__button" aria-label={label} title={label} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <Icon name="adjustments" size={18} />
      </button>
      {open && <RulerSettings ruler={ruler} onDone={() => setOpen(false)} />}
    </span>
  );
}

function BarButtons({ buttons, actions }: { buttons: WorkbenchBarButton[]; actions: Record<string, () => void> }) {
  useWorkbenchBarButtons(buttons, actions);
  return null;
}

/** The calibration prompt and dialog over the viewer. */
function CalibrationLayer() {
  const { t } = useTranslation();
  const ruler = useRuler();
  if (!ruler?.active) return null;
  if (ruler.calibrating)
    return (
      <div className="viewer-floating-menu viewer-calibration" role="status" data-testid="calibration-hint">
        {t('viewer.ruler.calibrateHelp', 'Measure a known distance to calculate the scale automatically')}
        <button type="button" onClick={ruler.endCalibration}>
          {t('viewer.ruler.cancel', 'Cancel')}
        </button>
      </div>
    );
  return <CalibrationDialog key={ruler.calibrationLine?.id ?? 'none'} ruler={ruler} />;
}

export interface ShownPdf {
  /** The workbench file id, else the file identity key. */
  fileKey: string | null;
  /** The shown PDF (this version); null while none is shown. */
  file: Blob | null;
}

/**
 * The ruler and read-aloud of the viewer: their state for the shown file, their workbench bar buttons and the
 * calibration dialog. Page overlays read them through `useRuler` and `useReadAloud`.
 */
export function ViewerTools({ shown, children, followsSigningOverlay = false }: { shown: ShownPdf; children?: ReactNode; followsSigningOverlay?: boolean }) {
  const { t, i18n } = useTranslation();
  const viewer = useViewer();
  const { isRulerActive, setRulerActive, panActions, scrollActions, registerImmediatePanUpdate, getScrollState } = viewer;
  const [rulerLive] = useState(() => new Live<RulerValue | null>(null));
  const [controller] = useState(() => new ReadAloudController({ ...browserSpeech(), scrollToPage: (n) => scrollActions.scrollToPage(n, 'smooth') }, i18n.language || 'en-US'));
  const speaking = useLive(controller.state).speaking;
  const [signaturePreviews] = useState(() => new SignaturePreviewStore());
  const tools = useMemo(() => ({ readAloud: controller, signaturePreviews, followsSigningOverlay }), [controller, signaturePreviews, followsSigningOverlay]);
  useEffect(() => () => controller.dispose(), [controller]);

  // Another file (or none) ends the reading.
  useEffect(() => () => controller.stop(), [controller, shown.fileKey]);
  // Pan mode and the ruler exclude each other.
  useEffect(() => registerImmediatePanUpdate((panning) => panning && setRulerActive(false)), [registerImmediatePanUpdate, setRulerActive]);

  const readAloudDisabled = !controller.state.get().available || !shown.file;
  const toggleReadAloud = () => {
    if (controller.state.get().speaking) return controller.stop();
    const file = shown.file;
    if (!file) return;
    const page = getScrollState().currentPage;
    file
      .arrayBuffer()
      .then(openPdfJsSource)
      .then((source) => controller.start(source, page))
      .catch((error) => {
        console.error('Read aloud failed', error);
        controller.stop();
      });
  };

  const rulerLabel = t('viewer.ruler.toggle', 'Ruler / Measure');
  const settingsLabel = t('viewer.ruler.settings', 'Scale Settings');
  const hasBar = useWorkbenchBarOptional() !== null;
  const buttons = useMemo<WorkbenchBarButton[]>(
      () => [
        {
          id: 'viewer-ruler',
          section: 'top' as const,
          order: 25,
          active: isRulerActive,
          disabled: !shown.file,
          icon: <Icon name="ruler-measure" size={18} />,
          tooltip: rulerLabel,
          ariaLabel: rulerLabel,
        },
        {
          id: 'viewer-ruler-settings',
          section: 'top' as const,
          order: 25.5,
          visible: isRulerActive,
          tooltip: settingsLabel,
          render: () => <RulerSettingsButton live={rulerLive} label={settingsLabel} />,
        },
        {
          id: 'viewer-read-aloud',
          section: 'top' as const,
          order: 57,
          active: speaking,
          disabled: readAloudDisabled,
          tooltip: t('viewer.readAloud.label', 'Read Aloud'),
          render: ({ disabled, triggerAction }: { disabled: boolean; triggerAction: () => void }) => (
            <ReadAloudButton controller={controller} onToggle={triggerAction} disabled={disabled} />
          ),
        },
      ],
      // eslint-disable-next-line react-hooks/exhaustive-deps
      [isRulerActive, shown.file, speaking, readAloudDisabled, rulerLabel, settingsLabel],
    );
  const actions = {
    'viewer-ruler': () => {
      if (!isRulerActive) panActions.disablePan();
      setRulerActive(!isRulerActive);
    },
    'viewer-read-aloud': toggleReadAloud,
  };

  return (
    <ViewerToolsContext.Provider value={tools}>
      <RulerProvider fileKey={shown.fileKey} file={shown.file}>
        <RulerPublisher live={rulerLive} />
        {hasBar && <BarButtons buttons={buttons} actions={actions} />}
        {children}
        <CalibrationLayer />
      </RulerProvider>
    </ViewerToolsContext.Provider>
  );
}
