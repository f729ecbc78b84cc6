// One tool component for placing images on pages in the viewer, made three times: sign, add text, add image.
import { Suspense, useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '../../app/kit';
import { showToast } from '../../app/toast/toastBridge';
import { useFileActions, useFileSelectors, useViewScopedFiles } from '../../documents';
import { useViewer } from '../../viewer/context';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { useSignature } from '../state/SignatureProvider';
import { DEFAULT_SIGN_PARAMETERS, type SignParameters, type SignatureType } from '../state/signParameters';
import { flattenSignatures } from '../flatten/flattenSignatures';
import { createApplySignatures } from './applySignatures';
import { usePendingSignRequestCount, useSharedSigningEnabled } from '../shared/useSigningSessions';
import '../../tools/shared/toolPanel.css';
import '../signing.css';

export type SignatureSource = SignatureType | 'saved';

export interface StampToolOptions {
  toolId: string;
  translationScope?: string;
  allowedSignatureSources?: SignatureSource[];
  defaultSignatureSource?: SignatureSource;
  defaultSignatureType?: SignatureType;
  enableApplyAction?: boolean;
  enableSharedSigning?: boolean;
  settingsPanel?: 'stamp' | 'wallet';
}

/** What a settings panel of a stamp tool receives. */
export interface StampPanelProps {
  parameters: SignParameters;
  onParameterChange: <K extends keyof SignParameters>(name: K, value: SignParameters[K]) => void;
  disabled: boolean;
  applying: boolean;
  onActivateSignaturePlacement: () => void;
  onDeactivateSignature: () => void;
  onUpdateDrawSettings: (colour: string, width: number) => void;
  onUndo: () => void;
  onRedo: () => void;
  onSave?: () => Promise<boolean>;
  translationScope: string;
  allowedSignatureSources: SignatureSource[];
  defaultSignatureSource?: SignatureSource;
}

const ALL_SOURCES: SignatureSource[] = ['canvas', 'image', 'text', 'saved'];

/** The types a tool may place, and the one it falls back to. */
export function allowedTypes(options: StampToolOptions): { types: SignatureType[]; fallback: SignatureType } {
  const types = (options.allowedSignatureSources ?? ALL_SOURCES).filter((s): s is SignatureType => s !== 'saved');
  return { types, fallback: options.defaultSignatureType ?? types[0] ?? 'canvas' };
}

function configureTitle(t: TFunction, scope: string) {
  if (scope === 'addText') return t('addText.steps.configure', 'Configure Stamp');
  if (scope === 'addImage') return t('addImage.steps.configure', 'Configure Stamp');
  return t('sign.steps.configure', 'Configure Stamp');
}

/** Sending the document to others to sign, while shared signing is switched on. */
function SharedSigningStep({ number }: { number: number }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const enabled = useSharedSigningEnabled();
  const pending = usePendingSignRequestCount();
  if (!enabled) return null;
  return (
    <section className="tool-step" data-testid="stamp-tool-shared-signing">
      <div className="tool-step__header">
        <span className="tool-step__number">{number}</span>
        <span className="tool-step__title">{t('sign.sharedSigningRequest', 'Request signatures')}</span>
      </div>
      <div className="tool-step__content">
        <p>{t('sign.sharedSigningStepDesc', 'Send this document to others to sign instead of signing it yourself.')}</p>
        <Button variant="secondary" onClick={() => navigate('/shared-sign/create')} data-testid="open-shared-signing">
          {t('sign.sharedSigningOpen', 'Open shared signing')}
          {pending > 0 && <span className="signing-count-badge">{pending}</span>}
        </Button>
      </div>
    </section>
  );
}

export function createStampTool(options: StampToolOptions, panels: { stamp: ComponentType<StampPanelProps>; wallet: ComponentType<StampPanelProps> }) {
  const scope = options.translationScope ?? options.toolId;
  const { types, fallback } = allowedTypes(options);
  const defaults = (): SignParameters => ({ ...DEFAULT_SIGN_PARAMETERS, ...(options.defaultSignatureType ? { signatureType: options.defaultSignatureType } : {}) });
  const Panel = options.settingsPanel === 'wallet' ? panels.wallet : panels.stamp;

  function StampTool(_props: ToolPanelProps) {
    const { t } = useTranslation();
    const signing = useSignature();
    const viewer = useViewer();
    const nav = useNavigationActions();
    const selectors = useFileSelectors();
    const { actions } = useFileActions();
    const files = useViewScopedFiles();
    const [parameters, setParameters] = useState<SignParameters>(defaults);
    const [applySucceeded, setApplySucceeded] = useState(false);

    const onParameterChange = useCallback(<K extends keyof SignParameters>(name: K, value: SignParameters[K]) => {
      setParameters((p) => ({ ...p, [name]: value }));
    }, []);

    // A type the tool does not place goes back to its default.
    useEffect(() => {
      if (!types.includes(parameters.signatureType)) setParameters((p) => ({ ...p, signatureType: fallback }));
    }, [parameters.signatureType]);

    const { setSignatureConfig, setPlacedSignatures, setSignatureApiReady, signatureApiRef } = signing;
    useEffect(() => setSignatureConfig(parameters), [parameters, setSignatureConfig]);

    // The viewer fills its signature handle while a document is loaded: follow it and its placed signatures.
    useEffect(() => {
      let current: unknown = undefined;
      let off: (() => void) | null = null;
      const follow = () => {
        const api = signatureApiRef.current;
        if (api === current) return;
        current = api;
        off?.();
        off = null;
        setSignatureApiReady(!!api);
        if (!api) {
          setPlacedSignatures([]);
          return;
        }
        setPlacedSignatures(api.getPlacedSignatures());
        off = api.onPlacedSignaturesChange((list) => setPlacedSignatures(list));
      };
      follow();
      const timer = setInterval(follow, 200);
      return () => {
        clearInterval(timer);
        off?.();
      };
    }, [signatureApiRef, setPlacedSignatures, setSignatureApiReady]);

    // The first files selected while the tool is open bring up the viewer (once per mount).
    const switched = useRef(false);
    useEffect(() => {
      if (switched.current || files.length === 0) return;
      switched.current = true;
      nav.setWorkbench('viewer');
    }, [files.length, nav]);

    const pending = signing.placedSignatures.length > 0;
    const { setSignaturesApplied } = signing;
    useEffect(() => {
      if (pending) {
        setSignaturesApplied(false);
        nav.setHasUnsavedChanges(true);
      }
    }, [pending, nav, setSignaturesApplied]);

    // Leaving the tool asks while anything placed is not applied: the viewer is asked for its placements at
    // that moment, so a flag another view cleared cannot let them go unasked.
    const { registerUnsavedChangesChecker, unregisterUnsavedChangesChecker } = nav;
    useEffect(() => {
      registerUnsavedChangesChecker(() => (signatureApiRef.current?.getPlacedSignatures().length ?? 0) > 0);
      return () => unregisterUnsavedChangesChecker();
    }, [registerUnsavedChangesChecker, unregisterUnsavedChangesChecker, signatureApiRef]);

    const latest = useRef({ signing, viewer, selectors, actions, t, nav });
    latest.current = { signing, viewer, selectors, actions, t, nav };

    const [apply] = useState(() =>
      createApplySignatures({
        pendingCount: () => latest.current.signing.signatureApiRef.current?.getPlacedSignatures().length ?? 0,
        hasFile: () => latest.current.selectors.getFiles().length > 0,
        flatten: () => {
          const { signing: s, viewer: v, selectors: sel } = latest.current;
          const all = sel.getFiles();
          return flattenSignatures({
            signatureApi: s.signatureApiRef.current,
            getImageData: s.getImageData,
            saveAsCopy: () => v.exportActions.saveAsCopy(),
            files: all,
            getStub: (id) => sel.getVantorelFileStub(id),
            originalFile: all[v.activeFileIndex] ?? all[0],
            totalPages: v.getScrollState().totalPages,
            activeFileIndex: v.activeFileIndex,
          });
        },
        consume: async (result) => {
          await latest.current.actions.consumeFiles(result.inputFileIds, [result.outputVantorelFile], [result.outputStub]);
          latest.current.viewer.setActiveFileIndex(0);
          setApplySucceeded(true);
        },
        setApplying: (value) => latest.current.signing.setApplyingSignatures(value),
        deactivate: () => latest.current.signing.deactivateDrawMode(),
        onApplied: () => {
          latest.current.signing.setSignaturesApplied(true);
          latest.current.nav.setHasUnsavedChanges(false);
        },
        onFailed: () => {
          const { t: tr } = latest.current;
          showToast({
            alertType: 'error',
            title: tr('sign.wallet.toast.applyFailed', 'Could not apply signatures'),
            body: tr('sign.wallet.toast.applyFailedBody', 'Your signatures are still on the document. Try again.'),
          });
        },
      }),
    );

    // The navigation guard and the viewer's apply-changes path run the apply while the tool is open.
    const { applySignaturesRef, deactivateDrawMode } = signing;
    const { setSignatureApply } = viewer;
    useEffect(() => {
      const run = async () => {
        if (!(await apply())) throw new Error('Signatures have not been applied');
      };
      applySignaturesRef.current = run;
      setSignatureApply(async () => {
        await run();
        return null;
      });
      return () => {
        applySignaturesRef.current = null;
        setSignatureApply(null);
      };
    }, [apply, applySignaturesRef, setSignatureApply]);

    // Leaving the tool ends placement.
    const deactivate = useRef(deactivateDrawMode);
    deactivate.current = deactivateDrawMode;
    useEffect(() => () => deactivate.current(), []);

    const panel = (
      <Suspense fallback={null}>
      <Panel
        parameters={parameters}
        onParameterChange={onParameterChange}
        disabled={files.length === 0}
        applying={signing.isApplyingSignatures}
        onActivateSignaturePlacement={signing.activateSignaturePlacementMode}
        onDeactivateSignature={signing.deactivateDrawMode}
        onUpdateDrawSettings={signing.updateDrawSettings}
        onUndo={signing.undo}
        onRedo={signing.redo}
        onSave={options.enableApplyAction === false ? undefined : apply}
        translationScope={scope}
        allowedSignatureSources={options.allowedSignatureSources ?? ALL_SOURCES}
        defaultSignatureSource={options.defaultSignatureSource}
      />
      </Suspense>
    );

    return (
      <div className="tool-flow" data-testid={`stamp-tool-${options.toolId}`}>
        <section className="tool-step" data-testid="tool-step-files">
          <div className="tool-step__header">
            <span className="tool-step__number">1</span>
            <span className="tool-step__title">{t('files.title', 'Files')}</span>
          </div>
          <div className="tool-step__content">
            {files.length === 0 ? (
              <div>{t('files.addFiles', 'Add files to the workbench or ')}</div>
            ) : (
              <div className="ph-no-capture" data-testid="tool-files-summary">
                {'✓ '}
                {files.length === 1 ? files[0].name : t('files.count', '{{count}} files', { count: files.length })}
              </div>
            )}
          </div>
        </section>
        {files.length > 0 && (
          <section className="tool-step" data-testid="stamp-tool-configure">
            <div className="tool-step__header">
              <span className="tool-step__number">2</span>
              <span className="tool-step__title">{configureTitle(t, scope)}</span>
            </div>
            <div className="tool-step__content">{panel}</div>
          </section>
        )}
        {files.length > 0 && options.enableSharedSigning && <SharedSigningStep number={3} />}
        {applySucceeded && options.settingsPanel === 'wallet' && signing.signaturesApplied && (
          <p className="signing-applied" data-testid="stamp-tool-applied">
            {t('sign.wallet.applied', 'Signatures applied: the document has a new version.')}
          </p>
        )}
      </div>
    );
  }

  StampTool.getDefaultParameters = defaults;
  return StampTool;
}
