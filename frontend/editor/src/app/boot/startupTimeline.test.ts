import { afterEach, describe, expect, it, vi } from 'vitest';
import { HydrationQueue } from '../../documents/fileContext/hydrationQueue';
import {
  firstPageOrTimeout,
  markStartup,
  noteLaunchFiles,
  resetStartupTimelineForTests,
  startupMarks,
  watchStartupPaints,
} from './startupTimeline';

function pageImage(index: number, inViewer = true): HTMLImageElement {
  const host = document.createElement('div');
  if (inViewer) host.dataset.testid = 'viewer-host';
  const page = document.createElement('div');
  page.className = 'viewer-page';
  page.dataset.pageIndex = String(index);
  const img = document.createElement('img');
  Object.defineProperty(img, 'naturalWidth', { value: 10 });
  page.appendChild(img);
  host.appendChild(page);
  document.body.appendChild(host);
  return img;
}

describe('start-up timeline', () => {
  afterEach(() => {
    performance.clearMarks();
    document.body.innerHTML = '';
    resetStartupTimelineForTests();
    vi.useRealTimers();
  });

  it('keeps the first time of each moment', async () => {
    markStartup('sign-in-known');
    const first = startupMarks()['sign-in-known'];
    await new Promise((resolve) => setTimeout(resolve, 5));
    markStartup('sign-in-known');
    expect(startupMarks()['sign-in-known']).toBe(first);
    expect(performance.getEntriesByName('ludrin:sign-in-known')).toHaveLength(1);
  });

  it('marks page 1 drawn only for the first page image of the viewer', () => {
    document.body.innerHTML = '<div id="root"></div>';
    const stop = watchStartupPaints();
    // Another page, and a first-page look-alike outside the viewer, do not count.
    pageImage(1).dispatchEvent(new Event('load'));
    pageImage(0, false).dispatchEvent(new Event('load'));
    expect(startupMarks()['page-1-drawn']).toBeUndefined();
    pageImage(0).dispatchEvent(new Event('load'));
    expect(startupMarks()['page-1-drawn']).toBeTypeOf('number');
    stop();
  });

  it('holds background work on documents until the first page of a launch is drawn, or the time limit', async () => {
    const flush = async () => {
      for (let i = 0; i < 5; i++) await Promise.resolve();
    };
    // Started with files: the work waits for page 1, however long that takes within the limit.
    noteLaunchFiles(Promise.resolve(true));
    const ran: string[] = [];
    const queue = new HydrationQueue(2, () => firstPageOrTimeout(60_000));
    queue.enqueue(async () => void ran.push('metadata'));
    queue.enqueue(async () => void ran.push('thumbnail'));
    await flush();
    expect(ran).toEqual([]);
    markStartup('page-1-drawn');
    await flush();
    expect(ran).toEqual(['metadata', 'thumbnail']);

    // The limit opens the gate when no page is drawn; without launch files nothing waits at all.
    resetStartupTimelineForTests();
    performance.clearMarks();
    vi.useFakeTimers();
    noteLaunchFiles(Promise.resolve(true));
    const late = new HydrationQueue(1, () => firstPageOrTimeout(3000));
    late.enqueue(async () => void ran.push('late'));
    await flush();
    await vi.advanceTimersByTimeAsync(2900);
    expect(ran).not.toContain('late');
    await vi.advanceTimersByTimeAsync(200);
    expect(ran).toContain('late');

    resetStartupTimelineForTests();
    const plain = new HydrationQueue(1, () => firstPageOrTimeout(60_000));
    plain.enqueue(async () => void ran.push('plain'));
    await flush();
    expect(ran).toContain('plain');
  });
});
