import { loadScript } from './scriptLoader';
import {
  bytesOfBinaryString,
  DRIVE_DISCOVERY_DOC,
  DRIVE_READONLY_SCOPE,
  pickerMimeFilter,
  type GoogleDriveConfig,
} from './googleDriveConfig';

// The few objects of Google's scripts that the import uses.
interface TokenResponse {
  access_token?: string;
  error?: string;
  error_description?: string;
}
interface TokenClient {
  callback: (response: TokenResponse) => void;
  error_callback?: (error: { type?: string; message?: string }) => void;
  requestAccessToken(options?: { prompt?: string }): void;
}
interface PickerDocument {
  [key: string]: unknown;
}
interface GoogleGlobal {
  accounts: {
    oauth2: {
      initTokenClient(config: { client_id: string; scope: string; callback: (r: TokenResponse) => void }): TokenClient;
      revoke(token: string, done?: () => void): void;
    };
  };
  picker: {
    DocsView: new (viewId?: unknown) => {
      setIncludeFolders(flag: boolean): unknown;
      setMimeTypes(types: string): unknown;
      setEnableDrives(flag: boolean): unknown;
    };
    PickerBuilder: new () => {
      setDeveloperKey(key: string): unknown;
      setAppId(id: string): unknown;
      setOAuthToken(token: string): unknown;
      addView(view: unknown): unknown;
      enableFeature(feature: unknown): unknown;
      setCallback(fn: (data: Record<string, unknown>) => void): unknown;
      build(): { setVisible(flag: boolean): void };
    };
    ViewId: { DOCS: unknown };
    Feature: { MULTISELECT_ENABLED: unknown; SUPPORT_DRIVES?: unknown };
    Response: { ACTION: string; DOCUMENTS: string };
    Action: { PICKED: string; CANCEL: string };
    Document: { ID: string; NAME: string; MIME_TYPE: string; LAST_EDITED_UTC: string };
  };
}
interface GapiGlobal {
  load(modules: string, callback: { callback: () => void; onerror: () => void } | (() => void)): void;
  client: {
    load(discoveryDoc: string): Promise<void>;
    setToken?(token: { access_token: string }): void;
    drive: { files: { get(args: { fileId: string; alt: string }): Promise<{ body: string }> } };
  };
}

declare global {
  interface Window {
    gapi?: GapiGlobal;
    google?: GoogleGlobal;
  }
}

export interface PickerOptions {
  multiple?: boolean;
  mimeTypes?: string | null;
}

const ZINDEX_STYLE_ID = 'google-picker-zindex';
const DIALOG_LAYER = 1300;

function ensurePickerLayer() {
  if (document.getElementById(ZINDEX_STYLE_ID)) return;
  const style = document.createElement('style');
  style.id = ZINDEX_STYLE_ID;
  style.textContent = `.picker-dialog-bg, .picker-dialog { z-index: ${DIALOG_LAYER} !important; }`;
  document.head.appendChild(style);
}

function messageOf(error: unknown, fallback: string): Error {
  if (error instanceof Error) return error;
  const text = (error as { result?: { error?: { message?: string } }; message?: string } | null)?.result?.error?.message ?? (error as { message?: string } | null)?.message;
  return new Error(text || fallback);
}

/**
 * Drive import: Google's API loader and identity client are loaded on first use, the user grants read-only access,
 * the picker shows their files, and the picked ones are downloaded into browser files. The access token lives in
 * this page's memory only.
 */
export class GoogleDrivePickerService {
  private config: GoogleDriveConfig | null = null;
  private tokenClient: TokenClient | null = null;
  private accessToken: string | null = null;
  private ready: Promise<void> | null = null;

  async initialize(config: GoogleDriveConfig): Promise<void> {
    this.config = config;
    this.ready ??= Promise.all([this.loadApi(config), this.loadIdentity(config)]).then(() => undefined);
    try {
      await this.ready;
    } catch (error) {
      this.ready = null;
      throw error;
    }
  }

  get isInitialized(): boolean {
    return this.config !== null && this.tokenClient !== null;
  }

  private async loadApi(config: GoogleDriveConfig) {
    await loadScript(config.apiScriptUrl, 'gapi-script');
    const gapi = window.gapi;
    if (!gapi) throw new Error(`Failed to load script: ${config.apiScriptUrl}`);
    await new Promise<void>((resolve, reject) =>
      gapi.load('client:picker', { callback: resolve, onerror: () => reject(new Error('Failed to load the Google picker')) }),
    );
    await gapi.client.load(DRIVE_DISCOVERY_DOC);
  }

  private async loadIdentity(config: GoogleDriveConfig) {
    await loadScript(config.identityScriptUrl, 'gis-script');
    if (!this.config) throw new Error('Google Drive config not initialized');
    const google = window.google;
    if (!google) throw new Error(`Failed to load script: ${config.identityScriptUrl}`);
    this.tokenClient = google.accounts.oauth2.initTokenClient({ client_id: this.config.clientId, scope: DRIVE_READONLY_SCOPE, callback: () => {} });
  }

  async openPicker(options: PickerOptions = {}): Promise<File[]> {
    if (!this.config) throw new Error('Google Drive service not initialized');
    await this.requestAccessToken();
    return this.showPicker(options);
  }

  private requestAccessToken(): Promise<string> {
    const client = this.tokenClient;
    if (!client) return Promise.reject(new Error('Token client not initialized'));
    return new Promise((resolve, reject) => {
      client.callback = (response) => {
        if (response.error) return reject(new Error(response.error_description || response.error));
        if (!response.access_token) return reject(new Error('No access token in response'));
        this.accessToken = response.access_token;
        window.gapi?.client.setToken?.({ access_token: response.access_token });
        resolve(response.access_token);
      };
      client.error_callback = (error) => reject(new Error(error?.message || error?.type || 'Failed to open Google Drive picker'));
      client.requestAccessToken({ prompt: this.accessToken ? '' : 'consent' });
    });
  }

  private showPicker(options: PickerOptions): Promise<File[]> {
    const google = window.google;
    if (!this.config || !this.accessToken || !google) return Promise.reject(new Error('Not initialized or no access token'));
    const { picker } = google;
    const filter = pickerMimeFilter(options.mimeTypes);
    const own = new picker.DocsView(picker.ViewId.DOCS);
    own.setIncludeFolders(true);
    const shared = new picker.DocsView(picker.ViewId.DOCS);
    shared.setIncludeFolders(true);
    shared.setEnableDrives(true);
    if (filter) {
      own.setMimeTypes(filter);
      shared.setMimeTypes(filter);
    }
    ensurePickerLayer();
    return new Promise((resolve, reject) => {
      const builder = new picker.PickerBuilder();
      builder.setDeveloperKey(this.config!.apiKey);
      builder.setAppId(this.config!.appId);
      builder.setOAuthToken(this.accessToken!);
      builder.addView(own);
      builder.addView(shared);
      if (options.multiple !== false) builder.enableFeature(picker.Feature.MULTISELECT_ENABLED);
      builder.setCallback((data) => {
        const action = data[picker.Response.ACTION];
        if (action === picker.Action.CANCEL) resolve([]);
        else if (action === picker.Action.PICKED) {
          const documents = (data[picker.Response.DOCUMENTS] as PickerDocument[] | undefined) ?? [];
          Promise.all(documents.map((doc) => this.download(doc)))
            .then(resolve)
            .catch((error) => reject(messageOf(error, 'Failed to download files')));
        }
      });
      builder.build().setVisible(true);
    });
  }

  private async download(doc: PickerDocument): Promise<File> {
    const gapi = window.gapi;
    const names = window.google!.picker.Document;
    if (!gapi) throw new Error('Failed to download files');
    const response = await gapi.client.drive.files.get({ fileId: String(doc[names.ID]), alt: 'media' });
    const edited = Number(doc[names.LAST_EDITED_UTC]);
    return new File([bytesOfBinaryString(response.body ?? '') as BlobPart], String(doc[names.NAME] ?? ''), {
      type: String(doc[names.MIME_TYPE] ?? ''),
      lastModified: Number.isFinite(edited) && edited > 0 ? edited : Date.now(),
    });
  }

  signOut(): void {
    if (!this.accessToken) return;
    const token = this.accessToken;
    this.accessToken = null;
    window.google?.accounts.oauth2.revoke(token);
  }
}

export const googleDrivePickerService = new GoogleDrivePickerService();
