import { Live } from './live';

// Signature placement previews: where signatures will go before they become annotations, with their own undo history.

export interface SignaturePreview {
  id: string;
  pageIndex: number;
  /** Fractions of the page's width and height. */
  x: number;
  y: number;
  width: number;
  height: number;
  signatureData: string;
  signatureType: string;
  /** The participant the signature belongs to, shown as the preview's tooltip. */
  participantName?: string;
  color?: string;
}

export interface PlacementMode {
  active: boolean;
  signatureData: string | null;
  signatureType: string;
}

export interface SignaturePreviewState {
  previews: SignaturePreview[];
  selectedId: string | null;
  readOnly: boolean;
  placement: PlacementMode;
  canUndo: boolean;
  canRedo: boolean;
}

/** The handle of the previews, for the signing tools. */
export interface SignaturePreviewAPI {
  getSignaturePreviews(): SignaturePreview[];
  clearPreviews(): void;
  deleteSelected(): void;
  hasSelected(): boolean;
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
}

export const MAX_PREVIEW_STEPS = 100;
/** Size of a new preview and of the ghost, in screen pixels. */
export const PREVIEW_SIZE_PX = { width: 150, height: 75 };
export const MIN_PREVIEW_PX = { width: 50, height: 25 };

export const newPreviewId = (now = Date.now(), random = Math.random()) => `sig-preview-${now}-${Math.floor(random * 1e9)}`;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The box of a new preview centred on a point (fractions), kept inside the page. */
export function placeAt(fx: number, fy: number, width: number, height: number) {
  const w = Math.min(1, width);
  const h = Math.min(1, height);
  return { x: clamp(fx - w / 2, 0, 1 - w), y: clamp(fy - h / 2, 0, 1 - h), width: w, height: h };
}

export type Corner = 'nw' | 'ne' | 'sw' | 'se';

/** A box resized by dragging one corner by (dx, dy) (fractions), between the minimum size and the page. */
export function resizeFromCorner(
  box: { x: number; y: number; width: number; height: number },
  corner: Corner,
  dx: number,
  dy: number,
  min: { width: number; height: number },
) {
  let left = box.x;
  let top = box.y;
  let right = box.x + box.width;
  let bottom = box.y + box.height;
  if (corner === 'nw' || corner === 'sw') left = clamp(left + dx, 0, right - min.width);
  else right = clamp(right + dx, left + min.width, 1);
  if (corner === 'nw' || corner === 'ne') top = clamp(top + dy, 0, bottom - min.height);
  else bottom = clamp(bottom + dy, top + min.height, 1);
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export function moveBy(box: { x: number; y: number; width: number; height: number }, dx: number, dy: number) {
  return { ...box, x: clamp(box.x + dx, 0, 1 - box.width), y: clamp(box.y + dy, 0, 1 - box.height) };
}

/** The previews with an undo history of at most 100 steps; transient changes replace the present without a step. */
export class SignaturePreviewStore implements SignaturePreviewAPI {
  private past: SignaturePreview[][] = [];
  private future: SignaturePreview[][] = [];
  /** The state before the transient change in progress, restored when it is cancelled. */
  private beforeTransient: SignaturePreview[] | null = null;
  readonly state = new Live<SignaturePreviewState>({
    previews: [],
    selectedId: null,
    readOnly: false,
    placement: { active: false, signatureData: null, signatureType: 'image' },
    canUndo: false,
    canRedo: false,
  });

  private patch(next: Partial<SignaturePreviewState>) {
    const merged = { ...this.state.get(), ...next };
    this.state.set({ ...merged, canUndo: this.past.length > 0, canRedo: this.future.length > 0 });
  }

  /** Commits `previews` as one undo step. */
  commit(previews: SignaturePreview[], selectedId = this.state.get().selectedId) {
    const before = this.beforeTransient ?? this.state.get().previews;
    this.beforeTransient = null;
    this.past.push(before);
    if (this.past.length > MAX_PREVIEW_STEPS) this.past.shift();
    this.future = [];
    this.patch({ previews, selectedId });
  }

  /** Replaces the present without a step (a drag in progress). */
  transient(previews: SignaturePreview[]) {
    if (!this.beforeTransient) this.beforeTransient = this.state.get().previews;
    this.patch({ previews });
  }

  /** Ends a transient change by committing the present as one step. */
  finishTransient() {
    if (this.beforeTransient) this.commit(this.state.get().previews);
  }

  /** Restores the state before the transient change (a cancelled pointer). */
  cancelTransient() {
    if (!this.beforeTransient) return;
    const before = this.beforeTransient;
    this.beforeTransient = null;
    this.patch({ previews: before });
  }

  add(preview: Omit<SignaturePreview, 'id'> & { id?: string }) {
    const full = { ...preview, id: preview.id ?? newPreviewId() };
    this.commit([...this.state.get().previews, full], full.id);
    return full.id;
  }

  update(id: string, patch: Partial<SignaturePreview>, transient = false) {
    const next = this.state.get().previews.map((p) => (p.id === id ? { ...p, ...patch } : p));
    if (transient) this.transient(next);
    else this.commit(next);
  }

  remove(id: string) {
    const { previews, selectedId } = this.state.get();
    if (!previews.some((p) => p.id === id)) return;
    this.commit(
      previews.filter((p) => p.id !== id),
      selectedId === id ? null : selectedId,
    );
  }

  /** Replaces everything with `previews` as given from outside: no history, nothing selected. */
  load(previews: SignaturePreview[], readOnly: boolean) {
    this.past = [];
    this.future = [];
    this.beforeTransient = null;
    this.patch({ previews, readOnly, selectedId: null });
  }

  select(id: string | null) {
    this.patch({ selectedId: id });
  }

  setReadOnly(readOnly: boolean) {
    this.patch({ readOnly });
  }

  setPlacement(placement: Partial<PlacementMode>) {
    this.patch({ placement: { ...this.state.get().placement, ...placement } });
  }

  getSignaturePreviews = () => this.state.get().previews;
  clearPreviews = () => {
    if (this.state.get().previews.length > 0) this.commit([], null);
  };
  deleteSelected = () => {
    const id = this.state.get().selectedId;
    if (id) this.remove(id);
  };
  hasSelected = () => this.state.get().selectedId !== null;
  canUndo = () => this.past.length > 0;
  canRedo = () => this.future.length > 0;
  undo = () => {
    if (this.state.get().readOnly || this.past.length === 0) return;
    this.future.push(this.state.get().previews);
    this.patch({ previews: this.past.pop()!, selectedId: null });
  };
  redo = () => {
    if (this.state.get().readOnly || this.future.length === 0) return;
    this.past.push(this.state.get().previews);
    this.patch({ previews: this.future.pop()!, selectedId: null });
  };
}

export interface TypedSignatureRequest {
  text: string;
  fontSize?: number;
  fontFamily?: string;
  color?: string;
  /** The box the image must fit, in display pixels. */
  width?: number;
  height?: number;
  align?: 'left' | 'center' | 'right';
}

export interface TypedSignatureImage {
  dataUrl: string;
  pixelWidth: number;
  pixelHeight: number;
  displayWidth: number;
  displayHeight: number;
}

/** The display size of a typed signature: its text's size with padding, at least 12 × 12, fitted into the box. */
export function typedSignatureSize(textWidth: number, fontSize: number, box?: { width?: number; height?: number }) {
  const padX = Math.max(4, Math.round(0.8 * fontSize));
  const padY = Math.max(4, Math.round(0.6 * fontSize));
  let width = Math.max(12, Math.ceil(textWidth + 2 * padX));
  let height = Math.max(12, Math.ceil(fontSize + 2 * padY));
  const fit = Math.min(box?.width ? box.width / width : Infinity, box?.height ? box.height / height : Infinity, Infinity);
  const scale = Number.isFinite(fit) ? fit : 1;
  width = Math.max(12, Math.round(width * scale));
  height = Math.max(12, Math.round(height * scale));
  return { width, height, padX: padX * scale, padY: padY * scale, fontSize: fontSize * scale };
}

/** The signer's name drawn as a PNG at twice the resolution; nothing for an empty name. */
export function typedSignatureImage(request: TypedSignatureRequest, createCanvas = () => document.createElement('canvas')): TypedSignatureImage | null {
  const text = request.text.trim();
  if (!text) return null;
  const fontSize = request.fontSize ?? 16;
  const family = request.fontFamily ?? 'Helvetica';
  const canvas = createCanvas();
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.font = `${fontSize}px ${family}`;
  const size = typedSignatureSize(context.measureText(text).width, fontSize, request);
  const ratio = 2;
  canvas.width = size.width * ratio;
  canvas.height = size.height * ratio;
  context.scale(ratio, ratio);
  context.font = `${size.fontSize}px ${family}`;
  context.fillStyle = request.color ?? '#000000';
  context.textBaseline = 'middle';
  const align = request.align ?? 'left';
  context.textAlign = align;
  const x = align === 'left' ? size.padX : align === 'right' ? size.width - size.padX : size.width / 2;
  context.fillText(text, x, size.height / 2);
  return { dataUrl: canvas.toDataURL('image/png'), pixelWidth: canvas.width, pixelHeight: canvas.height, displayWidth: size.width, displayHeight: size.height };
}
