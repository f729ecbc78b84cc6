// The text comparison's worker: diffs two token lists and streams the result back in chunks.
import { runCompare, type CompareRequest, type CompareWorkerMessage } from './diffCore';

const scope = self as unknown as { onmessage: ((event: MessageEvent<CompareRequest>) => void) | null; postMessage: (message: CompareWorkerMessage) => void };

scope.onmessage = (event) => {
  if (event.data?.type !== 'compare') return;
  runCompare(event.data.payload, (message) => scope.postMessage(message));
};
