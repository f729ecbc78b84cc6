// Waiting for a tour step's target: present in the document, then with a layout box, each within one time-out.

export const TARGET_TIMEOUT_MS = 7_000;

function visible(element: Element): boolean {
  const rect = element.getBoundingClientRect();
  return rect.width > 0 || rect.height > 0;
}

export function waitForElement(selector: string, timeoutMs = TARGET_TIMEOUT_MS): Promise<Element | null> {
  const found = document.querySelector(selector);
  if (found) return Promise.resolve(found);
  return new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      const element = document.querySelector(selector);
      if (element) finish(element);
    });
    const timer = setTimeout(() => finish(null), timeoutMs);
    function finish(element: Element | null) {
      observer.disconnect();
      clearTimeout(timer);
      resolve(element);
    }
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  });
}

export function waitForVisible(element: Element, timeoutMs = TARGET_TIMEOUT_MS): Promise<boolean> {
  if (visible(element)) return Promise.resolve(true);
  return new Promise((resolve) => {
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => visible(element) && finish(true));
    const timer = setTimeout(() => finish(visible(element)), timeoutMs);
    function finish(result: boolean) {
      observer?.disconnect();
      clearTimeout(timer);
      resolve(result);
    }
    observer?.observe(element);
  });
}

/** Two resize events one animation frame apart, so that panels measuring themselves settle around the highlight. */
export function nudgeLayout(): Promise<void> {
  return new Promise((resolve) => {
    window.dispatchEvent(new Event('resize'));
    requestAnimationFrame(() => {
      window.dispatchEvent(new Event('resize'));
      resolve();
    });
  });
}

export async function waitForTarget(selector: string, timeoutMs = TARGET_TIMEOUT_MS): Promise<Element | null> {
  const element = await waitForElement(selector, timeoutMs);
  if (element) await waitForVisible(element, timeoutMs);
  await nudgeLayout();
  return element;
}

const delay = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Scrolls the tool list down until `selector` exists, then centres it and waits for it as any target. */
export async function scrollToTool(selector: string, timeoutMs = TARGET_TIMEOUT_MS): Promise<Element | null> {
  const list = document.querySelector<HTMLElement>('.tool-picker-scrollable');
  const shown = () => {
    const element = document.querySelector(selector);
    return element && visible(element) ? element : null;
  };
  if (list && !shown()) {
    for (let i = 0; i < 20 && !shown(); i++) {
      list.scrollTop += Math.max(list.clientHeight * 0.8, 300);
      await delay(50);
    }
  }
  document.querySelector(selector)?.scrollIntoView({ block: 'center' });
  return waitForTarget(selector, timeoutMs);
}
