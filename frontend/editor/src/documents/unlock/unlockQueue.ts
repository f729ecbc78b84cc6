import type { VantorelFileStub } from '../fileIdentity';

// Which locked file the password dialog asks about, and which ones wait. Files are asked about one at
// a time, in the order they arrived; a file the user skipped is not asked about again on its own.

export interface UnlockQueueSnapshot {
  current: string | null;
  queue: readonly string[];
}

const isLocked = (stub: VantorelFileStub | undefined) => !!stub?.processedFile?.isEncrypted;

export class UnlockQueue {
  private current: string | null = null;
  private queue: string[] = [];
  private readonly skipped = new Set<string>();
  private readonly suppressed = new Set<string>();
  private seen = new Set<string>();
  private snapshot: UnlockQueueSnapshot = { current: null, queue: [] };
  private readonly listeners = new Set<() => void>();

  getSnapshot = (): UnlockQueueSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private publish(): void {
    if (this.snapshot.current === this.current && sameList(this.snapshot.queue, this.queue)) return;
    this.snapshot = { current: this.current, queue: [...this.queue] };
    for (const listener of [...this.listeners]) listener();
  }

  private advance(): void {
    if (this.current === null && this.queue.length > 0) this.current = this.queue.shift()!;
  }

  /** Locked files added with the automatic prompt turned off. */
  suppress(ids: string[]): void {
    for (const id of ids) this.suppressed.add(id);
  }

  /** Called after every change of the workbench's files. */
  observe(ids: readonly string[], byId: Readonly<Record<string, VantorelFileStub>>): void {
    const present = new Set(ids);
    for (const id of ids) {
      if (this.seen.has(id)) continue;
      const stub = byId[id];
      if ((stub?.versionNumber ?? 1) !== 1 || !isLocked(stub)) continue;
      if (this.skipped.has(id) || this.suppressed.has(id) || this.current === id || this.queue.includes(id)) continue;
      this.queue.push(id);
    }
    this.seen = present;
    for (const id of [...this.suppressed]) if (!isLocked(byId[id])) this.suppressed.delete(id);
    this.queue = this.queue.filter((id) => present.has(id));
    if (this.current !== null && !present.has(this.current)) this.current = null;
    this.advance();
    this.publish();
  }

  /** Asks about this locked file now; a different current file goes back to the front of the queue. */
  open(id: string, stub: VantorelFileStub | undefined): void {
    if (!isLocked(stub)) return;
    this.skipped.delete(id);
    this.suppressed.delete(id);
    this.queue = this.queue.filter((queued) => queued !== id);
    if (this.current !== null && this.current !== id) this.queue.unshift(this.current);
    this.current = id;
    this.publish();
  }

  /** The user skipped the current file. */
  skip(): void {
    if (this.current !== null) this.skipped.add(this.current);
    this.current = null;
    this.advance();
    this.publish();
  }

  /** A file was unlocked (its locked version may already have left the workbench). */
  unlocked(id: string): void {
    this.skipped.delete(id);
    this.queue = this.queue.filter((queued) => queued !== id);
    if (this.current === id) this.current = null;
    this.advance();
    this.publish();
  }

  /** After "use for all": the files that failed stay, the first of them asked about, the rest queued. */
  settleAll(failed: string[]): void {
    this.current = failed[0] ?? null;
    this.queue = failed.slice(1);
    this.publish();
  }
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}
