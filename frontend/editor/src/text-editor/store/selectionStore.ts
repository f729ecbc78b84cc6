// What is selected in the editor, and the alignment guides of each page.

export interface Caret {
  runId: string;
  offset: number;
}

export interface Selection {
  runIds: string[];
  imageIds: string[];
  shapeIds: string[];
  caret: Caret | null;
}

const EMPTY: Selection = { runIds: [], imageIds: [], shapeIds: [], caret: null };

function appendNew(old: readonly string[], added: readonly string[]): string[] {
  const out = [...old];
  for (const id of added) if (!out.includes(id)) out.push(id);
  return out;
}

export class SelectionStore {
  private state: Selection = EMPTY;
  private highlighted: string | null = null;
  private readonly listeners = new Set<(s: Selection) => void>();
  private readonly highlightListeners = new Set<(id: string | null) => void>();

  get(): Selection {
    return this.state;
  }

  private set(next: Selection): void {
    this.state = next;
    for (const l of [...this.listeners]) l(next);
  }

  clear(): void {
    this.set(EMPTY);
  }

  selectOne(runId: string, caret?: Caret): void {
    this.set({ ...EMPTY, runIds: [runId], caret: caret ?? null });
  }

  toggle(runId: string): void {
    const has = this.state.runIds.includes(runId);
    this.set({ ...this.state, runIds: has ? this.state.runIds.filter((id) => id !== runId) : [...this.state.runIds, runId], caret: null });
  }

  selectImage(id: string): void {
    this.set({ ...EMPTY, imageIds: [id] });
  }

  toggleImage(id: string): void {
    const has = this.state.imageIds.includes(id);
    this.set({ ...this.state, imageIds: has ? this.state.imageIds.filter((i) => i !== id) : [...this.state.imageIds, id], caret: null });
  }

  selectShape(id: string): void {
    this.set({ ...EMPTY, shapeIds: [id] });
  }

  toggleShape(id: string): void {
    const has = this.state.shapeIds.includes(id);
    this.set({ ...this.state, shapeIds: has ? this.state.shapeIds.filter((s) => s !== id) : [...this.state.shapeIds, id], caret: null });
  }

  /** Selects many at once; additive keeps the old ids first and appends new ones without repeats. */
  selectMany(runIds: readonly string[], additive = false, imageIds: readonly string[] = [], shapeIds: readonly string[] = []): void {
    const base = additive ? this.state : EMPTY;
    this.set({
      runIds: appendNew(base.runIds, runIds),
      imageIds: appendNew(base.imageIds, imageIds),
      shapeIds: appendNew(base.shapeIds, shapeIds),
      caret: null,
    });
  }

  subscribe(listener: (s: Selection) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  get highlightedId(): string | null {
    return this.highlighted;
  }

  setHighlighted(id: string | null): void {
    if (id === this.highlighted) return;
    this.highlighted = id;
    for (const l of [...this.highlightListeners]) l(id);
  }

  subscribeHighlight(listener: (id: string | null) => void): () => void {
    this.highlightListeners.add(listener);
    return () => this.highlightListeners.delete(listener);
  }
}

export interface Guide {
  id: string;
  axis: 'x' | 'y';
  position: number;
}

export class GuidesStore {
  private readonly byPage = new Map<number, Guide[]>();
  private readonly listeners = new Map<number, Set<(g: Guide[]) => void>>();
  private counter = 0;

  get(page: number): Guide[] {
    return this.byPage.get(page) ?? [];
  }

  private set(page: number, guides: Guide[]): void {
    this.byPage.set(page, guides);
    for (const l of [...(this.listeners.get(page) ?? [])]) l(guides);
  }

  add(page: number, axis: 'x' | 'y', position: number): Guide | null {
    if (!Number.isFinite(position)) return null;
    this.counter += 1;
    const guide = { id: `guide-${String(this.counter).padStart(6, '0')}`, axis, position };
    this.set(page, [...this.get(page), guide]);
    return guide;
  }

  move(page: number, id: string, position: number): void {
    if (!Number.isFinite(position)) return;
    this.set(page, this.get(page).map((g) => (g.id === id ? { ...g, position } : g)));
  }

  remove(page: number, id: string): void {
    this.set(page, this.get(page).filter((g) => g.id !== id));
  }

  clear(page?: number): void {
    const pages = page === undefined ? [...this.byPage.keys()] : [page];
    for (const p of pages) this.set(p, []);
  }

  subscribe(page: number, listener: (g: Guide[]) => void): () => void {
    const set = this.listeners.get(page) ?? new Set();
    set.add(listener);
    this.listeners.set(page, set);
    return () => set.delete(listener);
  }
}
