// Background work on added files (page metadata, thumbnails): first in, first out, a few at a time.

export type HydrationTask = () => Promise<void>;

export class HydrationQueue {
  private readonly waiting: HydrationTask[] = [];
  private running = 0;

  constructor(readonly concurrency = 2) {}

  /** Queues a task; it starts on a following microtask, or when a running one ends. */
  enqueue(task: HydrationTask): void {
    this.waiting.push(task);
    queueMicrotask(() => this.pump());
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
