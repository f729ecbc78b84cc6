import i18n from '../../app/i18n/instance';
import type { EditorDocument } from '../model/editorDocument';

// The editor's undo history. Every change is a command that knows how to apply and revert itself;
// quick successive commands with the same coalescing key become one undo step.

export interface EditorCommand {
  readonly type: string;
  apply(document: EditorDocument): void;
  revert(document: EditorDocument): void;
  coalesceKey?(): string | null;
  /** True when this command joins the previous one whatever the time since it ran. */
  coalesceIgnoresTimeWindow?(previous: EditorCommand): boolean;
  describe?(): string;
}

/** Steps closer together than this (ms) with the same key coalesce. */
export const COALESCE_WINDOW_MS = 600;

/** A composite failed and every member that had run was undone: the document is as before. */
export class RolledBackError extends Error {
  constructor(readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause));
    this.name = 'RolledBackError';
  }
}

/** A step of the history failed; documentIntact when the failure was rolled back. */
export class HistoryStepError extends Error {
  readonly documentIntact: boolean;

  constructor(
    readonly phase: 'apply' | 'revert',
    readonly cause: unknown,
  ) {
    super(`Command failed to ${phase}`);
    this.name = 'HistoryStepError';
    this.documentIntact = cause instanceof RolledBackError;
  }
}

/** Commands applied in order and reverted in reverse order as one step. */
export class CompositeCommand implements EditorCommand {
  readonly type = 'composite';

  constructor(readonly commands: EditorCommand[]) {}

  apply(document: EditorDocument): void {
    this.run(this.commands, (c) => c.apply(document), (c) => c.revert(document));
  }

  revert(document: EditorDocument): void {
    this.run([...this.commands].reverse(), (c) => c.revert(document), (c) => c.apply(document));
  }

  private run(order: EditorCommand[], forward: (c: EditorCommand) => void, back: (c: EditorCommand) => void): void {
    const done: EditorCommand[] = [];
    for (const command of order) {
      try {
        forward(command);
        done.push(command);
      } catch (error) {
        try {
          for (const undoneCommand of done.reverse()) back(undoneCommand);
        } catch {
          // The rollback itself failed: the document is no longer known to be intact.
          throw error;
        }
        throw new RolledBackError(error);
      }
    }
  }

  private last(): EditorCommand | undefined {
    return this.commands[this.commands.length - 1];
  }

  coalesceKey(): string | null {
    return this.last()?.coalesceKey?.() ?? null;
  }

  coalesceIgnoresTimeWindow(previous: EditorCommand): boolean {
    return this.last()?.coalesceIgnoresTimeWindow?.(previous) ?? false;
  }

  describe(): string {
    return this.last()?.describe?.() ?? i18n.t('pdfTextEditor.commands.edit', 'Edit');
  }
}

export class CommandHistory {
  readonly limit = 200;
  private undoStack: EditorCommand[] = [];
  private redoStack: EditorCommand[] = [];
  private lastCoalesceKey: string | null = null;
  private lastExecuteAt = 0;

  constructor(private readonly now: () => number = () => Date.now()) {}

  /** Applies a command; answers it, or null when it was folded into the previous step. */
  execute(command: EditorCommand, document: EditorDocument): EditorCommand | null {
    try {
      command.apply(document);
    } catch (error) {
      this.breakCoalescing();
      throw new HistoryStepError('apply', error);
    }
    const at = this.now();
    const key = command.coalesceKey?.() ?? null;
    const top = this.undoStack[this.undoStack.length - 1];
    const joins =
      !!top &&
      key !== null &&
      key === this.lastCoalesceKey &&
      (at - this.lastExecuteAt < COALESCE_WINDOW_MS || !!command.coalesceIgnoresTimeWindow?.(top));
    this.redoStack = [];
    this.lastCoalesceKey = key;
    this.lastExecuteAt = at;
    if (joins) {
      const merged = top instanceof CompositeCommand ? top : new CompositeCommand([top]);
      if (merged !== top) this.undoStack[this.undoStack.length - 1] = merged;
      merged.commands.push(command);
      return null;
    }
    this.undoStack.push(command);
    if (this.undoStack.length > this.limit) this.undoStack.shift();
    return command;
  }

  undo(document: EditorDocument): EditorCommand | null {
    const command = this.undoStack.pop();
    if (!command) return null;
    this.breakCoalescing();
    try {
      command.revert(document);
    } catch (error) {
      if (error instanceof RolledBackError) this.undoStack.push(command);
      throw new HistoryStepError('revert', error);
    }
    this.redoStack.push(command);
    return command;
  }

  redo(document: EditorDocument): EditorCommand | null {
    const command = this.redoStack.pop();
    if (!command) return null;
    this.breakCoalescing();
    try {
      command.apply(document);
    } catch (error) {
      if (error instanceof RolledBackError) this.redoStack.push(command);
      throw new HistoryStepError('apply', error);
    }
    this.undoStack.push(command);
    return command;
  }

  /** Undoes every step; answers how many were undone. */
  undoAll(document: EditorDocument): number {
    let n = 0;
    while (this.undo(document)) n += 1;
    return n;
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  size(): number {
    return this.undoStack.length;
  }

  peekUndo(): EditorCommand | null {
    return this.undoStack[this.undoStack.length - 1] ?? null;
  }

  breakCoalescing(): void {
    this.lastCoalesceKey = null;
  }

  clear(): void {
    this.undoStack = [];
    this.redoStack = [];
    this.breakCoalescing();
  }
}
