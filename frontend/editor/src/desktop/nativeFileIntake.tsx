import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';
import { markStartup } from '../app/boot/startupTimeline';
import { nameEarlyDocument, openDocumentEarly } from '../viewer/host/viewerEngine';
import { invoke, listen, readFileBytes } from './bridge/invoke';
import { fileOfBytes } from '../documents/intake/fileIntake';

/** What the file context offers the shell's file hand-over. */
export interface NativeIntakeTarget {
  /** Adds documents to the workbench in this order and selects them. */
  addFiles(files: File[]): unknown;
  /** Adds files already stored in the browser database by id (ids without a stored stub are dropped), selected. */
  addStoredFiles(fileIds: string[]): unknown;
}

/** Until the file context mounts a target, handed files wait here instead of being lost. */
const waiting: { files: File[]; fileIds: string[] } = { files: [], fileIds: [] };
const waitingTarget: NativeIntakeTarget = {
  addFiles: (files) => void waiting.files.push(...files),
  addStoredFiles: (ids) => void waiting.fileIds.push(...ids),
};

/** Files that arrived before a file context could take them; emptied by the call. */
export function takeWaitingNativeFiles(): { files: File[]; fileIds: string[] } {
  const taken = { files: waiting.files.splice(0), fileIds: waiting.fileIds.splice(0) };
  return taken;
}

const TargetContext = createContext<NativeIntakeTarget>(waitingTarget);

export function NativeIntakeTargetProvider({ target, children }: { target: NativeIntakeTarget; children: ReactNode }) {
  return <TargetContext.Provider value={target}>{children}</TargetContext.Provider>;
}

/** The file name of a path: its last segment (split at "/" or "\"), or the whole path when that is empty. */
export function fileNameOfPath(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? '';
  return last || path;
}

/** A document read from a path the shell handed over. */
export function fileFromPathBytes(path: string, bytes: Uint8Array): File {
  const name = fileNameOfPath(path);
  const type = name.toLowerCase().endsWith('.pdf') ? 'application/pdf' : '';
  return fileOfBytes(bytes, name, type ? { type } : {});
}

/** A launch file read before the file context could take it; dropped when nobody takes it in this time. */
export const READ_AHEAD_KEPT_MS = 60_000;
const readAhead = new Map<string, Promise<Uint8Array>>();
/** The window's launch paths as the start of the page found them, not yet taken by the file context. */
let launchPathsAhead: string[] = [];

/**
 * Reads the first PDF among a window's launch files at once (while the rest of the window starts) and opens it in
 * the viewer engine started ahead, so that its first page can be drawn as soon as the viewer shows it. The file
 * still joins the workbench the usual way, with these bytes; the paths are kept for the file context, which adds
 * them as soon as it mounts.
 */
export function readLaunchFileAhead(paths: string[]): void {
  launchPathsAhead = [...paths];
  const path = paths.find((p) => fileNameOfPath(p).toLowerCase().endsWith('.pdf'));
  if (!path || readAhead.has(path)) return;
  const bytes = readFileBytes(path);
  readAhead.set(path, bytes);
  setTimeout(() => {
    if (readAhead.get(path) === bytes) readAhead.delete(path);
  }, READ_AHEAD_KEPT_MS);
  bytes.then(
    (read) => {
      markStartup('file-bytes');
      openDocumentEarly(path, read);
    },
    () => readAhead.delete(path),
  );
}

/** The bytes of `path`: read ahead (once) or read now. */
async function bytesOf(path: string): Promise<Uint8Array> {
  const ahead = readAhead.get(path);
  readAhead.delete(path);
  return ahead ? ahead.catch(() => readFileBytes(path)) : readFileBytes(path);
}

/**
 * Reads the paths queued in the shell and adds the readable ones, in path order. The launch paths the start of the
 * page already found are added at once, without waiting for the shell's answer (a busy start makes that answer
 * slow); the answer then brings the rest, each of those paths taken once.
 */
export async function takeOpenedFiles(target: NativeIntakeTarget): Promise<void> {
  const ahead = launchPathsAhead.splice(0);
  const popping = invoke<string[]>('pop_opened_files');
  if (ahead.length > 0) {
    popping.catch(() => undefined); // reported below, once the launch files are in
    await addPaths(target, ahead);
  }
  const popped = await popping;
  if (!Array.isArray(popped)) return;
  const rest = [...popped];
  for (const path of ahead) {
    const at = rest.indexOf(path);
    if (at >= 0) rest.splice(at, 1);
  }
  await addPaths(target, rest);
}

async function addPaths(target: NativeIntakeTarget, paths: string[]): Promise<void> {
  if (paths.length === 0) return;
  const read = await Promise.all(
    paths.map(async (path) => {
      try {
        const file = fileFromPathBytes(path, await bytesOf(path));
        nameEarlyDocument(path, file);
        return file;
      } catch (error) {
        console.warn('[shellFiles] Could not read opened file:', path, error);
        return null;
      }
    }),
  );
  const files = read.filter((file): file is File => file !== null);
  if (files.length === 0) return;
  markStartup('file-bytes');
  await target.addFiles(files);
}

/** Takes the file ids another window handed to this one. */
export async function takeHandedOverFiles(target: NativeIntakeTarget): Promise<void> {
  const ids = await invoke<string[]>('pop_window_file_ids');
  if (!Array.isArray(ids) || ids.length === 0) return;
  await target.addStoredFiles(ids);
}

/** Brings files opened by the operating system or handed from another window into the workbench. */
export function useNativeFileIntake(): void {
  const target = useContext(TargetContext);
  const targetRef = useRef(target);
  targetRef.current = target;

  useEffect(() => {
    let live = true;
    const opened = () =>
      takeOpenedFiles(targetRef.current).catch((error) => console.error('[native] opening queued files failed', error));
    const handedOver = () =>
      takeHandedOverFiles(targetRef.current).catch((error) =>
        console.error('[native] opening handed-over files failed', error),
      );
    const removers: Array<() => void> = [];
    const keep = (remove: () => void) => (live ? removers.push(remove) : remove());

    void opened();
    void handedOver();
    listen('files-changed', () => void opened()).then(keep, () => {});
    listen('window-files-ready', () => void handedOver()).then(keep, () => {});
    invoke<string>('plugin:app|name')
      .then((name) => invoke('plugin:window|set_title', { value: name, title: name }))
      .catch(() => {});
    return () => {
      live = false;
      for (const remove of removers) remove();
    };
  }, []);
}

/** Mounted once per window inside the file context. */
export function NativeFileIntake() {
  useNativeFileIntake();
  return null;
}

/** Opens one file in a new window; the window finds it in the shared browser database. */
export async function openInNewWindow(file: { fileId?: string; id?: string }): Promise<void> {
  const id = file.fileId ?? file.id;
  try {
    await invoke('open_files_in_new_window', { fileIds: [id] });
  } catch (error) {
    console.error('[native] could not open a new window', error);
  }
}

export function canOpenInNewWindow(): boolean {
  return true;
}
