// Background work on added files (page metadata, thumbnails): first in, first out, a few at a time.

export type HydrationTask = () => Promise<void>;

export class HydrationQueue {
  private readonly waiting: HydrationTask[] = [];
  private running = 0;
  private open: boolean;
  private opening = false;

  /** `gate`: nothing starts before it resolves (asked once, at the first task). */
  constructor(
    readonly concurrency = 2,
    private readonly gate?: () => Promise<void>,
  ) {
    this.open = !gate;
  }

  /** Queues a task; it starts on a following microtask (once the gate is open), or when a running one ends. */
  enqueue(task: HydrationTask): void {
    this.waiting.push(task);
    if (this.open) {
      queueMicrotask(() => this.pump());
      return;
    }
    if (this.opening || !this.gate) return;
    this.opening = true;
    const opened = () => {
      this.open = true;
      this.pump();
    };
    this.gate().then(opened, opened);
  }

  get active(): number {
    return this.running;
  }

  get pending(): number {
    return this.waiting.length;
  }

  private pump(): void {
    while (this.running < this.concurrency && this.waiting.length > 0) {
      const task = this.waiting.shift()!;
      this.running += 1;
      void (async () => {
        try {
          await task();
        } catch (error) {
          console.error('[Hydration] task failed:', error);
        } finally {
          this.running -= 1;
          this.pump();
        }
      })();
    }
  }
}
