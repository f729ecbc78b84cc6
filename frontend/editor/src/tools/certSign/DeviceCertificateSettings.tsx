// "This device" certificates: the system's certificate store or a PKCS#11 token behind a driver the server allows,
// listed through the server's device calls and chosen by alias.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { Banner, Button, TextInput } from '../../app/kit';
import { apiClient } from '../../services/http/apiClient';
import { ButtonSelector, NumberInputWithUnit } from '../shared/widgets/settingWidgets';
import type { ToolSettingsProps } from '../content/SettingsToolPanel';
import type { CertSignParameters } from './certSignOperation';

const HARDWARE = '/api/v1/security/cert-sign/hardware';
const CUSTOM = '__custom__';

export interface DeviceCertificate {
  alias: string;
  subjectCommonName: string | null;
  issuerCommonName: string | null;
  expired: boolean;
  notYetValid: boolean;
  notAfter: string | null;
}

interface Capabilities {
  windowsStoreSupported: boolean;
  pkcs11Supported: boolean;
  detectedLibraries: { path: string; name: string }[];
}

const UUID_LIKE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const uuidLike = (s: string | null | undefined): boolean => !!s && UUID_LIKE.test(s.trim());

/** The name a certificate is shown under: its subject, else its alias, avoiding generated identifiers where it can. */
export function shownName(c: DeviceCertificate): string {
  if (c.subjectCommonName && !uuidLike(c.subjectCommonName)) return c.subjectCommonName;
  if (c.alias && !uuidLike(c.alias)) return c.alias;
  return c.subjectCommonName || c.alias || '';
}

const usable = (c: DeviceCertificate) => !c.expired && !c.notYetValid;

export function certificateLabel(c: DeviceCertificate, t: TFunction): string {
  const name = shownName(c);
  let label = name;
  const issuer = c.issuerCommonName;
  if (issuer && issuer !== c.subjectCommonName && issuer !== name) label += ` · ${issuer}`;
  if (c.notAfter) {
    const state = c.expired
      ? t('certSign.hardware.expired', 'expired')
      : c.notYetValid
        ? t('certSign.hardware.notYetValid', 'not yet valid')
        : t('certSign.hardware.expires', 'expires');
    label += ` (${state} ${c.notAfter.slice(0, 10)})`;
  }
  return label;
}

/** Usable certificates with a readable name first, then usable ones named only by identifiers, then unusable ones. */
export function orderCertificates(list: readonly DeviceCertificate[]): DeviceCertificate[] {
  const rank = (c: DeviceCertificate) => (!usable(c) ? 2 : uuidLike(shownName(c)) ? 1 : 0);
  return [...list].sort((a, b) => rank(a) - rank(b) || shownName(a).localeCompare(shownName(b)));
}

/** The server's own message of a failed call, else the error's text, else the fallback. */
function failureText(error: unknown, fallback: string): string {
  const data = (error as { response?: { data?: unknown } })?.response?.data;
  const message = data && typeof data === 'object' ? (data as { message?: unknown }).message : undefined;
  if (typeof message === 'string' && message) return message;
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

type Props = ToolSettingsProps<CertSignParameters>;

export function DeviceCertificateSettings({ parameters: p, onParameterChange: change, disabled }: Props) {
  const { t } = useTranslation();
  // The listing and loading effects outlive a render: they write through the latest handler.
  const changeRef = useRef(change);
  changeRef.current = change;
  const onParameterChange = useCallback<Props['onParameterChange']>((key, value) => changeRef.current(key, value), []);
  const [caps, setCaps] = useState<Capabilities | null>(null);
  const [custom, setCustom] = useState(false);
  const [certificates, setCertificates] = useState<DeviceCertificate[] | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(p);
  latest.current = p;
  const readNumber = useRef(0);

  useEffect(() => {
    let live = true;
    apiClient
      .get<Capabilities>(`${HARDWARE}/capabilities`, { suppressErrorToast: true })
      .then((r) => r.data)
      // Without an answer both kinds are offered, and the listing calls say what is wrong.
      .catch((): Capabilities => ({ windowsStoreSupported: true, pkcs11Supported: true, detectedLibraries: [] }))
      .then((answer) => {
        if (!live) return;
        const libraries = Array.isArray(answer?.detectedLibraries) ? answer.detectedLibraries : [];
        setCaps({ windowsStoreSupported: answer?.windowsStoreSupported === true, pkcs11Supported: answer?.pkcs11Supported === true, detectedLibraries: libraries });
        const saved = latest.current.pkcs11LibraryPath;
        if (saved) setCustom(!libraries.some((l) => l.path === saved));
        else if (libraries.length > 0) onParameterChange('pkcs11LibraryPath', libraries[0].path);
      });
    return () => {
      live = false;
    };
  }, [onParameterChange]);

  const storeSupported = caps?.windowsStoreSupported === true;
  const type = p.certType === 'WINDOWS_STORE' && caps && !storeSupported ? 'PKCS11' : p.certType;
  useEffect(() => {
    if (caps && !storeSupported && p.certType === 'WINDOWS_STORE') onParameterChange('certType', 'PKCS11');
  }, [caps, storeSupported, p.certType, onParameterChange]);

  const forget = useCallback(() => {
    readNumber.current += 1;
    setCertificates(null);
    setReading(false);
    setError(null);
    onParameterChange('alias', '');
  }, [onParameterChange]);

  const read = useCallback(
    async (call: () => Promise<DeviceCertificate[]>, fallback: string) => {
      const number = ++readNumber.current;
      setReading(true);
      setError(null);
      try {
        const list = orderCertificates(await call());
        if (number !== readNumber.current) return;
        setCertificates(list);
        const good = list.filter(usable);
        if (good.length === 1 && !latest.current.alias) onParameterChange('alias', good[0].alias);
      } catch (e) {
        if (number === readNumber.current) setError(failureText(e, fallback));
      } finally {
        if (number === readNumber.current) setReading(false);
      }
    },
    [onParameterChange],
  );

  const readStore = useCallback(
    () =>
      read(
        async () => (await apiClient.get<DeviceCertificate[]>(`${HARDWARE}/windows-certificates`, { suppressErrorToast: true })).data,
        t('certSign.hardware.storeFailed', 'Could not read the Windows certificate store'),
      ),
    [read, t],
  );

  useEffect(() => {
    if (storeSupported && type === 'WINDOWS_STORE') void readStore();
  }, [storeSupported, type, readStore]);

  const readToken = () =>
    read(
      async () =>
        (
          await apiClient.post<DeviceCertificate[]>(
            `${HARDWARE}/pkcs11-certificates`,
            { libraryPath: p.pkcs11LibraryPath, slot: p.pkcs11Slot, pin: p.password },
            { suppressErrorToast: true },
          )
        ).data,
      t('certSign.hardware.tokenFailed', 'Could not read certificates from the token. Check the PIN and driver.'),
    );

  if (!caps) return <span className="content-hint" aria-busy="true">{t('loading', 'Loading...')}</span>;

  const libraries = caps.detectedLibraries;
  const driver = custom || !libraries.some((l) => l.path === p.pkcs11LibraryPath) ? CUSTOM : p.pkcs11LibraryPath;
  const chooseType = (next: 'WINDOWS_STORE' | 'PKCS11') => {
    if (next === type) return;
    onParameterChange('certType', next);
    forget();
  };
  const chooseDriver = (value: string) => {
    setCustom(value === CUSTOM);
    onParameterChange('pkcs11LibraryPath', value === CUSTOM ? '' : value);
    forget();
  };

  return (
    <div className="tool-step__content" data-testid="certSign-device">
      {storeSupported && caps.pkcs11Supported && (
        <ButtonSelector<'WINDOWS_STORE' | 'PKCS11'>
          value={type as 'WINDOWS_STORE' | 'PKCS11'}
          onChange={chooseType}
          options={[
            { value: 'WINDOWS_STORE', label: t('certSign.hardware.windowsStore', 'Windows certificate store') },
            { value: 'PKCS11', label: t('certSign.hardware.token', 'USB Token') },
          ]}
          disabled={disabled}
          testId="certSign-device-kind"
        />
      )}
      {type === 'WINDOWS_STORE' ? (
        <>
          <span className="content-hint">{t('certSign.hardware.storeHint', 'Windows asks for the PIN of a smart card or token when the document is signed.')}</span>
          <Button variant="secondary" size="sm" disabled={disabled || reading} onClick={() => void readStore()} data-testid="certSign-device-refresh">
            {t('certSign.hardware.refresh', 'Refresh')}
          </Button>
        </>
      ) : (
        <>
          {libraries.length === 0 && (
            <Banner tone="warning" description={t('certSign.hardware.noDriver', 'No token driver was found on this system. Install the driver of your token or smart card, or enter its library path.')} />
          )}
          <label className="tool-setting">
            <span className="tool-setting__label">{t('certSign.hardware.driver', 'Driver')}</span>
            <select value={driver} disabled={disabled} data-testid="certSign-device-driver" onChange={(e) => chooseDriver(e.target.value)}>
              {libraries.map((l) => (
                <option key={l.path} value={l.path}>
                  {l.name}
                </option>
              ))}
              <option value={CUSTOM}>{t('certSign.hardware.customDriver', 'Custom driver path…')}</option>
            </select>
          </label>
          {driver === CUSTOM && (
            <label className="tool-setting">
              <span className="tool-setting__label">{t('certSign.hardware.driverPath', 'Driver library path')}</span>
              <TextInput
                value={p.pkcs11LibraryPath}
                disabled={disabled}
                data-testid="certSign-device-driverPath"
                onChange={(e) => {
                  onParameterChange('pkcs11LibraryPath', e.target.value);
                  forget();
                }}
              />
            </label>
          )}
          <label className="tool-setting">
            <span className="tool-setting__label">{t('certSign.hardware.pin', 'Token PIN')}</span>
            <TextInput type="password" autoComplete="off" value={p.password} disabled={disabled} data-testid="certSign-device-pin" onChange={(e) => onParameterChange('password', e.target.value)} />
          </label>
          <NumberInputWithUnit
            label={t('certSign.hardware.slot', 'Slot (optional)')}
            value={p.pkcs11Slot ?? ''}
            unit=""
            min={0}
            onChange={(v) => {
              const n = Number(v);
              onParameterChange('pkcs11Slot', v.trim() !== '' && Number.isInteger(n) && n >= 0 ? n : null);
            }}
            disabled={disabled}
            testId="certSign-device-slot"
          />
          <Button
            variant="secondary"
            size="sm"
            disabled={disabled || reading || p.pkcs11LibraryPath.trim() === '' || p.password === ''}
            onClick={() => void readToken()}
            data-testid="certSign-device-list"
          >
            {t('certSign.hardware.listCertificates', 'List certificates')}
          </Button>
        </>
      )}
      {reading && <span className="content-hint" aria-busy="true">{t('certSign.hardware.reading', 'Reading certificates…')}</span>}
      {error && <Banner tone="danger" description={<span data-testid="certSign-device-error">{error}</span>} />}
      {certificates && certificates.length > 0 && (
        <div className="tool-setting" role="radiogroup" aria-label={t('certSign.hardware.certificate', 'Certificate')} data-testid="certSign-device-certificates">
          <span className="tool-setting__label">{t('certSign.hardware.certificate', 'Certificate')}</span>
          {certificates.map((c) => (
            <label key={c.alias} className="content-row">
              <input
                type="radio"
                name="certSign-device-certificate"
                value={c.alias}
                checked={p.alias === c.alias}
                disabled={disabled || !usable(c)}
                onChange={() => onParameterChange('alias', c.alias)}
              />
              <span className="ph-no-capture">{certificateLabel(c, t)}</span>
            </label>
          ))}
        </div>
      )}
    </div>
  );
}
