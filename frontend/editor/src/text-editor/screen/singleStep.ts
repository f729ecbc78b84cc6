import { CompositeCommand } from '../store/commandHistory';

/**
 * Several commands made by one action (aligning, distributing, changing case): one undo step that
 * never merges with typing before or after it.
 */
export class SingleStep extends CompositeCommand {
  coalesceKey(): string | null {
    return null;
  }
}
