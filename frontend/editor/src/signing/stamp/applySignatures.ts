// The apply action of the stamp tools: fixes the placed images into a new version of the viewed file.
import type { FlattenResult } from '../flatten/flattenSignatures';

export interface ApplyDeps {
  /** The placements that wait to be applied. */
  pendingCount(): number;
  /** Whether a workbench file can be replaced. */
  hasFile(): boolean;
  flatten(): Promise<FlattenResult | null>;
  consume(result: FlattenResult): Promise<void>;
  setApplying(value: boolean): void;
  deactivate(): void;
  /** The placements are applied: the viewer shows the first file, the unsaved mark goes. */
  onApplied(): void;
  onFailed(error: unknown): void;
}

/** One apply at a time: a second call while one runs answers false at once. */
export function createApplySignatures(deps: ApplyDeps): () => Promise<boolean> {
  let running = false;
  return async () => {
    if (running) return false;
    running = true;
    deps.setApplying(true);
    deps.deactivate();
    try {
      if (!deps.hasFile()) throw new Error('No file available to replace');
      // Nothing placed: nothing to write, and no version that only repeats the input.
      if (deps.pendingCount() === 0) {
        deps.onApplied();
        return true;
      }
      const result = await deps.flatten();
      if (!result) throw new Error('Signature flattening failed');
      await deps.consume(result);
      deps.onApplied();
      deps.deactivate();
      return true;
    } catch (error) {
      console.error('Error saving signed document:', error);
      deps.onFailed(error);
      return false;
    } finally {
      running = false;
      deps.setApplying(false);
    }
  };
}
