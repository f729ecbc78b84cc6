import { CompositeCommand, type EditorCommand } from '../store/commandHistory';

/**
 * Several commands made by one action (aligning, distributing, changing case): one undo step that
 * never merges with typing before or after it.
 */
export class SingleStep extends CompositeCommand {
  coalesceKey(): string | null {
    return null;
  }
}

/** Dispatches the commands of one action: one alone as it is, several as one step. */
export function dispatchAction(store: { dispatch(command: EditorCommand): void }, commands: readonly EditorCommand[]): void {
  if (commands.length === 1) store.dispatch(commands[0]);
  else if (commands.length > 1) store.dispatch(new SingleStep([...commands]));
}
