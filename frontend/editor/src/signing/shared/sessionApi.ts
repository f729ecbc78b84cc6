// The processing server's signing-session calls. Failures reach the caller only; the workspace reports them.
import { apiClient, getFilenameFromHeaders, isApiError } from '../../services/http';
import type { SessionOptions, SignRequest, SigningSession, WetSignature } from './sessionModel';
import { workflowMetadata } from './sessionModel';

const BASE = '/api/v1/security/cert-sign';
const quiet = { suppressErrorToast: true, skipAuthRedirect: true } as const;
const id = (value: string | number) => encodeURIComponent(String(value));

export interface ServerUser {
  id: number | string;
  username: string;
  name?: string;
  email?: string;
  team?: string | null;
}

export type CertificateKind = 'USER_CERT' | 'SERVER' | 'UPLOAD';
export type UploadFormat = 'PKCS12' | 'PFX' | 'PEM' | 'JKS';

export interface CertificateUpload {
  format: UploadFormat;
  keystore?: File | null;
  privateKey?: File | null;
  certificate?: File | null;
  password: string;
}

export interface CertificateCheck {
  valid: boolean;
  subjectName?: string;
  notAfter?: string;
  error?: string;
}

const list = <T,>(data: unknown): T[] => (Array.isArray(data) ? (data as T[]) : []);

export const signingApi = {
  async myRequests(): Promise<SignRequest[]> {
    return list<SignRequest>((await apiClient.get(`${BASE}/sign-requests`, quiet)).data);
  },
  async mySessions(): Promise<SigningSession[]> {
    return list<SigningSession>((await apiClient.get(`${BASE}/sessions`, quiet)).data);
  },
  async users(): Promise<ServerUser[]> {
    return list<ServerUser>((await apiClient.get('/api/v1/user/users', quiet)).data);
  },
  async createSession(input: { file: File; documentName: string; participantUserIds: (string | number)[]; dueDate?: string; options: SessionOptions }) {
    const form = new FormData();
    form.append('file', input.file);
    form.append('workflowType', 'SIGNING');
    form.append('documentName', input.documentName);
    input.participantUserIds.forEach((userId, i) => form.append(`participantUserIds[${i}]`, String(userId)));
    if (input.dueDate) form.append('dueDate', input.dueDate);
    form.append('notifyOnCreate', 'true');
    form.append('workflowMetadata', JSON.stringify(workflowMetadata(input.options)));
    await apiClient.post(`${BASE}/sessions`, form, quiet);
  },
  async session(sessionId: string): Promise<SigningSession> {
    return (await apiClient.get<SigningSession>(`${BASE}/sessions/${id(sessionId)}`, quiet)).data;
  },
  async sessionDocument(sessionId: string): Promise<Blob> {
    return (await apiClient.get<Blob>(`${BASE}/sessions/${id(sessionId)}/pdf`, { ...quiet, responseType: 'blob' })).data;
  },
  async signedDocument(sessionId: string): Promise<Blob> {
    return (await apiClient.get<Blob>(`${BASE}/sessions/${id(sessionId)}/signed-pdf`, { ...quiet, responseType: 'blob' })).data;
  },
  async addParticipants(sessionId: string, userIds: (string | number)[], defaultReason?: string) {
    const body = userIds.map((userId) => ({ userId, ...(defaultReason ? { defaultReason } : {}), sendNotification: true }));
    await apiClient.post(`${BASE}/sessions/${id(sessionId)}/participants`, body, quiet);
  },
  async removeParticipant(sessionId: string, participantId: string | number) {
    await apiClient.delete(`${BASE}/sessions/${id(sessionId)}/participants/${id(participantId)}`, quiet);
  },
  async deleteSession(sessionId: string) {
    await apiClient.delete(`${BASE}/sessions/${id(sessionId)}`, quiet);
  },
  /** Finalizes and answers the signed document with the name the server gave it, else "<documentName>_signed.pdf". */
  async finalize(sessionId: string, documentName: string): Promise<File> {
    const response = await apiClient.post<Blob>(`${BASE}/sessions/${id(sessionId)}/finalize`, undefined, { ...quiet, responseType: 'blob' });
    const name = getFilenameFromHeaders(response.headers.get('content-disposition') ?? '') || `${documentName.replace(/\.pdf$/i, '')}_signed.pdf`;
    return new File([response.data], name, { type: 'application/pdf' });
  },
  async request(sessionId: string): Promise<SignRequest> {
    return (await apiClient.get<SignRequest>(`${BASE}/sign-requests/${id(sessionId)}`, quiet)).data;
  },
  async requestDocument(sessionId: string): Promise<Blob> {
    return (await apiClient.get<Blob>(`${BASE}/sign-requests/${id(sessionId)}/document`, { ...quiet, responseType: 'blob' })).data;
  },
  async sign(sessionId: string, form: FormData) {
    await apiClient.post(`${BASE}/sign-requests/${id(sessionId)}/sign`, form, quiet);
  },
  async decline(sessionId: string) {
    await apiClient.post(`${BASE}/sign-requests/${id(sessionId)}/decline`, undefined, quiet);
  },
  async validateCertificate(upload: CertificateUpload, signal?: AbortSignal, participantToken?: string): Promise<CertificateCheck> {
    const form = new FormData();
    form.append('password', upload.password);
    if (participantToken) form.append('participantToken', participantToken);
    appendCertificateFiles(form, upload, true);
    const path = participantToken ? '/api/v1/workflow/participant/validate-certificate' : `${BASE}/validate-certificate`;
    return (await apiClient.post<CertificateCheck>(path, form, { ...quiet, signal })).data;
  },
};

/** Whether every file the upload's format needs is there. */
export function uploadComplete(upload: CertificateUpload): boolean {
  if (upload.format === 'PEM') return !!upload.privateKey && !!upload.certificate;
  return !!upload.keystore;
}

/** The files of an upload under the names the server reads; the check names PKCS#12 and PFX both "P12". */
export function appendCertificateFiles(form: FormData, upload: CertificateUpload, forCheck: boolean): void {
  if (upload.format === 'PEM') {
    form.append('certType', 'PEM');
    if (upload.privateKey) form.append('privateKeyFile', upload.privateKey);
    if (upload.certificate) form.append('certFile', upload.certificate);
  } else if (upload.format === 'JKS') {
    form.append('certType', 'JKS');
    if (upload.keystore) form.append('jksFile', upload.keystore);
  } else {
    form.append('certType', forCheck ? 'P12' : upload.format);
    if (upload.keystore) form.append('p12File', upload.keystore);
  }
}

/** The body of a sign request: the certificate, the owner's options, the typed details and the placed marks. */
export function signRequestBody(input: {
  kind: CertificateKind;
  upload: CertificateUpload;
  request: SignRequest;
  reason: string;
  location: string;
  marks: WetSignature[];
}): FormData {
  const form = new FormData();
  const { request } = input;
  if (input.kind === 'UPLOAD') {
    appendCertificateFiles(form, input.upload, false);
    if (input.upload.password) form.append('password', input.upload.password);
  } else form.append('certType', input.kind);
  if (request.showSignature) form.append('showSignature', 'true');
  if (request.pageNumber != null) form.append('pageNumber', String(request.pageNumber));
  const reason = input.reason.trim() || request.reason || '';
  const location = input.location.trim() || request.location || '';
  if (reason) form.append('reason', reason);
  if (location) form.append('location', location);
  if (request.showLogo) form.append('showLogo', 'true');
  if (input.marks.length > 0) {
    form.append('wetSignaturesData', JSON.stringify(input.marks.map(({ type, data, page, x, y, width, height }) => ({ type, data, page, x, y, width, height }))));
  }
  return form;
}

/** The status of a failed call, when the server answered. */
export function failureStatus(error: unknown): number | null {
  return isApiError(error) ? (error.response?.status ?? null) : null;
}

/** The server's text of a failure: its `detail`, else its plain text. */
export function failureText(error: unknown): string {
  if (!isApiError(error)) return '';
  const data = error.response?.data;
  if (data && typeof data === 'object' && typeof (data as { detail?: unknown }).detail === 'string') return (data as { detail: string }).detail;
  const text = error.response?.bodyText ?? (typeof data === 'string' ? data : '');
  if (text.trim().startsWith('{')) {
    try {
      const parsed = JSON.parse(text) as { detail?: unknown };
      if (typeof parsed.detail === 'string') return parsed.detail;
    } catch {
      // plain text after all
    }
  }
  return text;
}
