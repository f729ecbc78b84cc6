// Panels of certificate signing, document timestamps and their automation settings.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { TextInput } from '../../app/kit';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { ButtonSelector, InfoTooltip, NumberInputWithUnit } from '../shared/widgets/settingWidgets';
import type { ToolSettingsProps } from '../content/SettingsToolPanel';
import { SettingsToolPanel } from '../content/SettingsToolPanel';
import {
  certificateComplete,
  certSignHooks,
  timestampPdfHooks,
  tsaChoices,
  type CertSignParameters,
  type CertType,
  type SignMode,
  type TimestampPdfParameters,
} from './certSignOperation';
import { DeviceCertificateSettings } from './DeviceCertificateSettings';
import '../content/contentTools.css';

type Props = ToolSettingsProps<CertSignParameters>;

/** Which certificate sources the server offers besides uploads. */
export function useCertificateSources(): { server: boolean; device: boolean } {
  const { config } = useAppConfig();
  return { server: config?.serverCertificateEnabled === true, device: config?.hardwareSigningAvailable === true };
}

/** Applies a new signing mode: uploads keep their type only when they were already chosen. */
export function changeSignMode(p: CertSignParameters, mode: SignMode, update: Props['onParameterChange']): void {
  if (mode === p.signMode) return;
  update('signMode', mode);
  if (mode === 'DEVICE') {
    if (p.certType !== 'WINDOWS_STORE' && p.certType !== 'PKCS11') update('certType', 'WINDOWS_STORE');
    update('alias', '');
  } else {
    update('certType', '');
  }
}

export function CertificateSourceSettings({ parameters: p, onParameterChange, disabled }: Props) {
  const { t } = useTranslation();
  const sources = useCertificateSources();
  const options = [{ value: 'MANUAL' as SignMode, label: t('certSign.source.upload', 'Upload') }];
  if (sources.server) options.push({ value: 'AUTO', label: t('certSign.source.server', 'Server') });
  if (sources.device) options.push({ value: 'DEVICE', label: t('certSign.source.device', 'This device') });
  if (options.length === 1) return <span className="content-hint">{t('certSign.source.none', 'No other certificate sources are available.')}</span>;
  return <ButtonSelector<SignMode> value={p.signMode} onChange={(m) => changeSignMode(p, m, onParameterChange)} options={options} disabled={disabled} testId="certSign-source" />;
}

export function CertificateFormatSettings({ parameters: p, onParameterChange, disabled }: Props) {
  const types: CertType[] = ['PKCS12', 'PFX', 'PEM', 'JKS'];
  return (
    <ButtonSelector<CertType>
      value={p.certType}
      onChange={(v) => onParameterChange('certType', v)}
      options={types.map((v) => ({ value: v, label: v }))}
      disabled={disabled}
      testId="certSign-format"
    />
  );
}

function FileField({ label, accept, file, onFile, disabled, testId }: { label: string; accept: string; file: File | null; onFile: (f: File | null) => void; disabled?: boolean; testId: string }) {
  return (
    <label className="tool-setting">
      <span className="tool-setting__label">{label}</span>
      <input type="file" accept={accept} disabled={disabled} data-testid={testId} onChange={(e) => onFile(e.target.files?.[0] ?? null)} />
      {file && <span className="content-hint ph-no-capture">{file.name}</span>}
    </label>
  );
}

export function CertificateFilesSettings({ parameters: p, onParameterChange, disabled }: Props) {
  const { t } = useTranslation();
  if (p.signMode === 'AUTO') return <span className="content-hint">{t('certSign.serverCertMessage', 'Using server certificate - no files or password required')}</span>;
  return (
    <div className="tool-step__content">
      {p.certType === 'PEM' && (
        <>
          <FileField label={t('certSign.choosePrivateKey', 'Choose Private Key File')} accept=".pem,.der,.key" file={p.privateKeyFile} onFile={(f) => onParameterChange('privateKeyFile', f)} disabled={disabled} testId="certSign-privateKey" />
          {p.privateKeyFile && (
            <FileField label={t('certSign.chooseCertificate', 'Choose Certificate File')} accept=".pem,.der,.crt,.cer" file={p.certFile} onFile={(f) => onParameterChange('certFile', f)} disabled={disabled} testId="certSign-certificate" />
          )}
        </>
      )}
      {(p.certType === 'PKCS12' || p.certType === 'PFX') && (
        <FileField
          label={p.certType === 'PFX' ? t('certSign.choosePfxFile', 'Choose PFX File') : t('certSign.choosePkcs12File', 'Choose PKCS12 File')}
          accept=".p12,.pfx"
          file={p.p12File}
          onFile={(f) => onParameterChange('p12File', f)}
          disabled={disabled}
          testId="certSign-keystore"
        />
      )}
      {p.certType === 'JKS' && (
        <FileField label={t('certSign.chooseJksFile', 'Choose JKS File')} accept=".jks,.keystore" file={p.jksFile} onFile={(f) => onParameterChange('jksFile', f)} disabled={disabled} testId="certSign-keystore" />
      )}
      {certificateComplete(p) && (
        <label className="tool-setting">
          <span className="tool-setting__label">{t('certSign.password', 'Certificate Password')}</span>
          <TextInput
            type="password"
            autoComplete="off"
            value={p.password}
            placeholder={t('certSign.passwordPlaceholder', 'Leave empty if no password')}
            disabled={disabled}
            data-testid="certSign-password"
            onChange={(e) => onParameterChange('password', e.target.value)}
          />
        </label>
      )}
    </div>
  );
}

export function SignatureAppearanceSettings({ parameters: p, onParameterChange, disabled }: Props) {
  const { t } = useTranslation();
  const text = (key: 'reason' | 'location' | 'name', label: string) => (
    <label className="tool-setting">
      <span className="tool-setting__label">{label}</span>
      <TextInput value={p[key]} disabled={disabled} data-testid={`certSign-${key}`} onChange={(e) => onParameterChange(key, e.target.value)} />
    </label>
  );
  return (
    <div className="tool-step__content">
      <ButtonSelector<boolean>
        value={p.showSignature}
        onChange={(v) => onParameterChange('showSignature', v)}
        options={[
          { value: false, label: t('certSign.appearance.invisible', 'Invisible') },
          { value: true, label: t('certSign.appearance.visible', 'Visible') },
        ]}
        disabled={disabled}
        testId="certSign-visibility"
      />
      {p.showSignature && (
        <>
          <div className="tool-setting__label">{t('certSign.appearance.details', 'Signature Details')}</div>
          {text('reason', t('certSign.reason', 'Reason'))}
          {text('location', t('certSign.location', 'Location'))}
          {text('name', t('certSign.name', 'Name'))}
          <NumberInputWithUnit
            label={t('certSign.pageNumber', 'Page Number')}
            value={p.pageNumber}
            unit=""
            min={1}
            onChange={(v) => {
              const n = Number(v);
              onParameterChange('pageNumber', v.trim() !== '' && Number.isFinite(n) && n >= 1 ? Math.floor(n) : 1);
            }}
            disabled={disabled}
            testId="certSign-page"
          />
          <ButtonSelector<boolean>
            label={t('certSign.logo', 'Logo')}
            value={p.showLogo}
            onChange={(v) => onParameterChange('showLogo', v)}
            options={[
              { value: false, label: t('certSign.noLogo', 'No Logo') },
              { value: true, label: t('certSign.showLogo', 'Show Logo') },
            ]}
            disabled={disabled}
          />
        </>
      )}
    </div>
  );
}

/** The certificate settings in one column, as automations show them. */
export function CertSignAutomationSettings(props: Props) {
  return (
    <div className="tool-step__content">
      <CertificateSourceSettings {...props} />
      {props.parameters.signMode === 'MANUAL' && <CertificateFormatSettings {...props} />}
      {props.parameters.signMode !== 'DEVICE' && <CertificateFilesSettings {...props} />}
      {props.parameters.signMode === 'DEVICE' && <DeviceCertificateSettings {...props} />}
      <SignatureAppearanceSettings {...props} />
    </div>
  );
}

export function CertSignPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('certSign', certSignHooks.useParameters, certSignHooks.useOperation, props);
  const { params, operation } = base;
  const p = params.parameters;
  const sources = useCertificateSources();
  const otherSource = sources.server || sources.device;
  // A mode whose source is not offered goes back to uploads.
  useEffect(() => {
    if ((p.signMode === 'AUTO' && !sources.server) || (p.signMode === 'DEVICE' && !sources.device)) {
      params.updateParameter('signMode', 'MANUAL');
      params.updateParameter('certType', '');
    }
  }, [p.signMode, sources.server, sources.device, params]);
  const settings = { parameters: p, onParameterChange: params.updateParameter, disabled: operation.isLoading };
  const collapsed = base.settingsCollapsed;
  const reset = base.hasResults ? base.handleSettingsReset : undefined;
  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults },
    forceStepNumbers: true,
    steps: [
      {
        title: t('certSign.source.stepTitle', 'Certificate source'),
        isVisible: otherSource,
        isCollapsed: collapsed,
        onCollapsedClick: reset,
        tooltip: t('certSign.source.tooltip', 'Upload your own certificate, or sign with the certificate the server holds.'),
        content: <CertificateSourceSettings {...settings} />,
      },
      {
        title: t('certSign.certTypeStep.stepTitle', 'Certificate Format'),
        isVisible: p.signMode === 'MANUAL',
        isCollapsed: collapsed,
        onCollapsedClick: reset,
        tooltip: t('certSign.certTypeStep.tooltip', 'PKCS12 and PFX hold the key and certificate in one file; PEM uses a key file and a certificate file; JKS is a Java keystore.'),
        content: <CertificateFormatSettings {...settings} />,
      },
      {
        title: t('certSign.certFiles.stepTitle', 'Certificate Files'),
        isVisible: p.signMode === 'MANUAL' && p.certType !== '',
        isCollapsed: collapsed,
        onCollapsedClick: reset,
        content: <CertificateFilesSettings {...settings} />,
      },
      {
        title: t('certSign.device.stepTitle', 'This device'),
        isVisible: p.signMode === 'DEVICE',
        isCollapsed: collapsed,
        onCollapsedClick: reset,
        tooltip: t('certSign.device.tooltip', 'Sign with a certificate of this computer: one in its certificate store, or one on a smart card or USB token, which asks for its PIN.'),
        content: <DeviceCertificateSettings {...settings} />,
      },
      {
        title: t('certSign.appearance.stepTitle', 'Signature Appearance'),
        isCollapsed: collapsed || !certificateComplete(p),
        onCollapsedClick: reset,
        tooltip: t('certSign.appearance.tooltip', 'An invisible signature changes nothing on the pages; a visible one adds a signature box.'),
        content: <SignatureAppearanceSettings {...settings} />,
      },
    ],
    executeButton: {
      text: t('certSign.sign.submit', 'Sign PDF'),
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'certSign-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('certSign.sign.results', 'Signed PDF'),
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: 'certSign',
    },
  });
}

export function TimestampSettings({ parameters: p, onParameterChange, disabled }: ToolSettingsProps<TimestampPdfParameters>) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const { presets, options } = tsaChoices(config);
  const defaultApplied = useRef(false);
  const configuredDefault = typeof config?.timestampDefaultTsaUrl === 'string' ? config.timestampDefaultTsaUrl : '';
  const current = configuredDefault && !options.some((o) => o.value === configuredDefault) ? [...options, { value: configuredDefault, label: configuredDefault }] : options;
  const offered = current.some((o) => o.value === p.tsaUrl);
  // The configured default replaces the address once per panel life; an address the server does not allow
  // (an old default, a remembered choice) is never kept, since every run with it would be refused.
  useEffect(() => {
    if (!defaultApplied.current && configuredDefault) {
      defaultApplied.current = true;
      if (configuredDefault !== p.tsaUrl) onParameterChange('tsaUrl', configuredDefault);
    } else if (!offered && config && p.tsaUrl !== (current[0]?.value ?? '')) {
      onParameterChange('tsaUrl', current[0]?.value ?? '');
    }
  }, [configuredDefault, p.tsaUrl, onParameterChange, offered, config, current]);
  return (
    <div className="tool-step__content" data-testid="timestampPdf-settings">
      <label className="tool-setting">
        <span className="tool-setting__label">
          {t('timestampPdf.tsaServer', 'Timestamp Server (TSA)')}{' '}
          <InfoTooltip content={t('timestampPdf.tsaHint', 'Pick a trusted Time Stamp Authority')} />
        </span>
        <select
          value={p.tsaUrl}
          disabled={disabled}
          aria-label={t('timestampPdf.selectTsa', 'Select a TSA server')}
          data-testid="timestampPdf-tsa"
          onChange={(e) => onParameterChange('tsaUrl', e.target.value || presets[0]?.url || '')}
        >
          {current.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      <span className="content-hint">
        {t('timestampPdf.privacyNote', 'Only a SHA-256 hash of your document is sent to the TSA server; the PDF file itself is never sent to the TSA server.')}
      </span>
    </div>
  );
}

export function TimestampPdfPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = {
    settings: t('timestampPdf.steps.settings', 'Settings'),
    submit: t('timestampPdf.submit', 'Apply Timestamp'),
    results: t('timestampPdf.results', 'Timestamp Results'),
  };
  return <SettingsToolPanel props={props} config={{ toolId: 'timestampPdf', ...timestampPdfHooks, Settings: TimestampSettings, texts }} />;
}
