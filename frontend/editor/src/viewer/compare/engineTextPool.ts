// The page side of the text comparison's readers: a few workers, each with its own engine instance, that read
// shares of a document's pages at the same time. They are started ahead of the first comparison (while the compare
// tool is open) and ended a while after the last one lets them go.
import { compiledEngineBinary, engineBinaryUrl } from '../../documents/engine/pdfiumModule';
import { joinShares, unpackShare, type PackedShare } from './engineText';
import type { ExtractedDocument } from './textExtraction';

export type EngineTextRequest =
  | { type: 'start'; binary: WebAssembly.Module | null; url: string }
  | { type: 'read'; id: number; bytes: Uint8Array; part: number; parts: number };
export type EngineTextReply =
  | { type: 'share'; id: number; pageCount: number; share: PackedShare }
  | { type: 'failed'; id: number; message: string; broken: boolean };

interface Reader {
  worker: Worker;
  started: Promise<void>;
  pending: Map<number, { resolve: (share: PackedShare) => void; reject: (error: Error) => void }>;
}

interface PoolOptions {
  factory?: () => Worker;
  /** The compiled engine binary handed to each reader (null: the reader compiles its own). */
  binary?: () => Promise<WebAssembly.Module | null>;
  idleMs?: number;
  shareMs?: number;
}
const makeReader = () => new Worker(new URL('./engineTextWorker.ts', import.meta.url), { type: 'module' });

/** Readers are ended when no one has held them for this long. */
const IDLE_MS = 30_000;
/** A share not read within this time counts as a hang: its reader is ended and the document read another way. */
const SHARE_LIMIT_MS = 60_000;

export class EngineTextPool {
  private readers: Reader[] = [];
  private holds = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private nextId = 0;
  private turn = 0;

  private readonly options: Required<PoolOptions>;

  constructor(
    private readonly size: number,
    options: PoolOptions = {},
  ) {
    this.options = { factory: makeReader, binary: compiledEngineBinary, idleMs: IDLE_MS, shareMs: SHARE_LIMIT_MS, ...options };
  }

  /** Keeps the readers running (starting them now) until the returned function is called. */
  hold(): () => void {
    this.holds += 1;
    clearTimeout(this.idleTimer);
    this.start();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holds -= 1;
      if (this.holds === 0) this.idleTimer = setTimeout(() => this.end(), this.options.idleMs);
    };
  }

  /** How many readers run now. */
  get running(): number {
    return this.readers.length;
  }

  /** Reads a document in `parts` shares spread over the readers; fails when any share fails. */
  async read(bytes: Uint8Array, parts: number): Promise<ExtractedDocument> {
    const release = this.hold();
    try {
      const readers = this.start();
      // Each share is unpacked as it arrives, while the readers still read the others.
      const shares = Array.from({ length: Math.max(1, parts) }, (_, part, all = Math.max(1, parts)) =>
        this.ask(readers[this.turn++ % readers.length], bytes, part, all).then(unpackShare),
      );
      return joinShares(await Promise.all(shares));
    } finally {
      release();
    }
  }

  /** Ends every reader; what they were reading fails. */
  end(): void {
    clearTimeout(this.idleTimer);
    for (const reader of [...this.readers]) this.drop(reader, new Error('The text readers were ended'));
  }

  private start(): Reader[] {
    while (this.readers.length < this.size) {
      const worker = this.options.factory();
      const reader: Reader = { worker, started: Promise.resolve(), pending: new Map() };
      worker.onmessage = (event: MessageEvent<EngineTextReply>) => {
        const reply = event.data;
        const waiting = reader.pending.get(reply.id);
        if (!waiting) return;
        reader.pending.delete(reply.id);
        if (reply.type === 'share') waiting.resolve(reply.share);
        else {
          if (reply.broken) this.drop(reader, new Error(reply.message));
          waiting.reject(new Error(reply.message));
        }
      };
      worker.onerror = (event) => this.drop(reader, new Error(event.message || 'Text reader error'));
      // The binary is compiled once on this side and handed over; requests wait behind it in order.
      reader.started = this.options
        .binary()
        .catch(() => null)
        .then((binary) => {
          const url = engineBinaryUrl();
          try {
            worker.postMessage({ type: 'start', binary, url } satisfies EngineTextRequest);
          } catch {
            worker.postMessage({ type: 'start', binary: null, url } satisfies EngineTextRequest);
          }
        });
      this.readers.push(reader);
    }
    return this.readers;
  }

  private async ask(reader: Reader, bytes: Uint8Array, part: number, parts: number): Promise<PackedShare> {
    const id = ++this.nextId;
    await reader.started;
    if (!this.readers.includes(reader)) throw new Error('The text reader was ended');
    return new Promise<PackedShare>((resolve, reject) => {
      const timer = setTimeout(() => this.drop(reader, new Error('The text reader did not answer in time')), this.options.shareMs);
      reader.pending.set(id, {
        resolve: (share) => {
          clearTimeout(timer);
          resolve(share);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      });
      reader.worker.postMessage({ type: 'read', id, bytes, part, parts } satisfies EngineTextRequest);
    });
  }

  private drop(reader: Reader, error: Error): void {
    const index = this.readers.indexOf(reader);
    if (index >= 0) this.readers.splice(index, 1);
    reader.worker.terminate();
    const waiting = [...reader.pending.values()];
    reader.pending.clear();
    for (const { reject } of waiting) reject(error);
  }
}

/** Threads for reading one document: half the cores (two documents are read at once), at most 4. */
export function compareThreads(cores = typeof navigator === 'undefined' ? 2 : navigator.hardwareConcurrency || 2): number {
  return Math.max(1, Math.min(4, Math.floor(cores / 2)));
}

let shared: EngineTextPool | null = null;

/** The window's readers, or null where there are no workers (the parser then reads alone). */
export function engineTextReaders(): EngineTextPool | null {
  if (typeof Worker === 'undefined') return null;
  return (shared ??= new EngineTextPool(compareThreads()));
}

/** Starts the readers ahead of a comparison and keeps them until the returned function is called. */
export function holdEngineTextReaders(): () => void {
  return engineTextReaders()?.hold() ?? (() => undefined);
}
