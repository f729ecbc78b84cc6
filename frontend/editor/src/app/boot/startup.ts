type PatchedNode = typeof Node.prototype & { __vantorelTranslatorPatched?: boolean };

/**
 * Page translators built into browsers rewrap text in FONT elements behind React's back; React then
 * removes or inserts relative to nodes that are no longer children and the page crashes. Once a
 * translator is seen, such removals and insertions are ignored instead.
 */
export function patchNodeMutationsForTranslators(cause: string, proto: PatchedNode = Node.prototype as PatchedNode): void {
  if (proto.__vantorelTranslatorPatched) return;
  proto.__vantorelTranslatorPatched = true;
  console.warn(`Page translation detected (${cause}); ignoring DOM removals and insertions of moved nodes`);

  const removeChild = proto.removeChild;
  proto.removeChild = function <T extends Node>(this: Node, child: T): T {
    if (child.parentNode !== this) return child;
    return removeChild.call(this, child) as T;
  };
  const insertBefore = proto.insertBefore;
  proto.insertBefore = function <T extends Node>(this: Node, node: T, reference: Node | null): T {
    if (reference && reference.parentNode !== this) return node;
    return insertBefore.call(this, node, reference) as T;
  };
}

const TRANSLATED_CLASSES = ['translated-ltr', 'translated-rtl'];

/** Watches for a page translator and patches node mutations once it appears. */
export function guardAgainstPageTranslators(doc: Document = document): () => void {
  const root = doc.documentElement;
  const translatedClass = () => TRANSLATED_CLASSES.find((c) => root.classList.contains(c));
  const initial = translatedClass();
  if (initial) {
    patchNodeMutationsForTranslators(`root class ${initial}`);
    return () => {};
  }
  const observer = new MutationObserver((records) => {
    let cause: string | undefined;
    const cls = translatedClass();
    if (cls) cause = `root class ${cls}`;
    else if (records.some((r) => Array.from(r.addedNodes).some((n) => n.nodeName === 'FONT'))) cause = 'FONT element inserted';
    if (!cause) return;
    observer.disconnect();
    patchNodeMutationsForTranslators(cause);
  });
  observer.observe(root, { attributes: true, attributeFilter: ['class'] });
  observer.observe(doc, { childList: true, subtree: true });
  return () => observer.disconnect();
}

/** Makes stream readers async-iterable where the browser lacks it. */
export function ensureIterableStreams(): void {
  if (typeof ReadableStream === 'undefined') return;
  const proto = ReadableStream.prototype as unknown as Record<symbol, unknown>;
  if (proto[Symbol.asyncIterator]) return;
  proto[Symbol.asyncIterator] = async function* (this: ReadableStream<unknown>) {
    const reader = this.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        yield value;
      }
    } finally {
      reader.releaseLock();
    }
  };
}

/** Supplies an idle callback where the browser has none. */
export function ensureIdleCallback(win: Window & typeof globalThis = window): void {
  if (typeof win.requestIdleCallback === 'function') return;
  win.requestIdleCallback = ((callback: IdleRequestCallback, options?: IdleRequestOptions) =>
    win.setTimeout(
      () => callback({ didTimeout: false, timeRemaining: () => 1 }),
      options?.timeout ?? 200,
    )) as typeof win.requestIdleCallback;
  win.cancelIdleCallback = ((id: number) => win.clearTimeout(id)) as typeof win.cancelIdleCallback;
}

export function runStartupScript(): void {
  guardAgainstPageTranslators();
  ensureIterableStreams();
  ensureIdleCallback();
}
