import type { WrappedPdfiumModule } from '@embedpdf/pdfium';
import defaultWasmUrl from '@embedpdf/pdfium/pdfium.wasm?url';
import { getBasePath } from '../../app/basePath';
import { fallbackFontConfig } from './fallbackFonts';

// Loads the PDF engine (PDFium compiled to WebAssembly). The binary is one of our own assets; it is
// compiled once per window and every later instance (after a reset) is made from that compiled module.
// The engine's script (its glue and the font fallback) is loaded only with the first engine, so it is not part
// of the window's start.

export type PdfiumModule = WrappedPdfiumModule;
type FallbackManagerClass = typeof import('@embedpdf/engines/pdfium').FontFallbackManager;

let wasmUrl: string = defaultWasmUrl;
let compiled: Promise<WebAssembly.Module | null> | null = null;
let loading: Promise<PdfiumModule> | null = null;
let loaded: PdfiumModule | null = null;

/** Where the engine binary is served from (relative to the page unless absolute). */
export function engineBinaryUrl(): string {
  return new URL(wasmUrl, globalThis.location?.href ?? 'http://127.0.0.1/').href;
}

/** Points the loader at another copy of the binary; forgets what was compiled from the old one. */
export function setEngineBinaryUrl(url: string): void {
  wasmUrl = url;
  compiled = null;
}

async function compileFromBytes(url: string): Promise<WebAssembly.Module> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Failed to fetch WASM: ${response.status} ${response.statusText}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

async function compileBinary(url: string): Promise<WebAssembly.Module | null> {
  try {
    if (typeof WebAssembly.compileStreaming === 'function') {
      try {
        return await WebAssembly.compileStreaming(fetch(url));
      } catch (error) {
        console.warn('WASM compileStreaming failed, falling back to ArrayBuffer:', error);
      }
    }
    return await compileFromBytes(url);
  } catch (error) {
    console.warn('WASM compilation failed:', error);
    return null;
  }
}

/** The compiled binary, compiled at most once while it succeeds; a failed compile is tried again later. */
function compiledBinary(): Promise<WebAssembly.Module | null> {
  if (!compiled) {
    const attempt = compileBinary(engineBinaryUrl());
    compiled = attempt;
    void attempt.then((mod) => {
      if (!mod && compiled === attempt) compiled = null;
    });
  }
  return compiled;
}

/** The compiled engine binary (compiled once per window; null when it cannot be compiled), to hand to a worker. */
export function compiledEngineBinary(): Promise<WebAssembly.Module | null> {
  return compiledBinary();
}

/**
 * A separate engine instance, as a worker makes its own: from a binary compiled elsewhere (or, without one, from the
 * binary at `url`), with the fallback fonts only when it draws pages.
 */
export function createEngineInstance(options: { binary: WebAssembly.Module | null; url: string; fallbackFonts: boolean }): Promise<PdfiumModule> {
  return instantiate(options);
}

async function instantiate(
  { binary, url, fallbackFonts }: { binary: WebAssembly.Module | null; url: string; fallbackFonts: boolean } = {
    binary: null,
    url: engineBinaryUrl(),
    fallbackFonts: true,
  },
): Promise<PdfiumModule> {
  const compiledModule = binary ?? (await compiledBinary());
  type InstantiateWasm = (
    imports: WebAssembly.Imports,
    receive: (instance: WebAssembly.Instance, module?: WebAssembly.Module) => void,
  ) => object;
  const instantiateWasm: InstantiateWasm | undefined = compiledModule
    ? (imports, receive) => {
        void WebAssembly.instantiate(compiledModule, imports).then((instance) => receive(instance, compiledModule));
        return {};
      }
    : undefined;
  // Without a compiled binary the module fetches the same asset itself.
  const overrides: Record<string, unknown> = { locateFile: () => url };
  if (instantiateWasm) overrides.instantiateWasm = instantiateWasm;
  const [{ init }, fonts] = await Promise.all([import('@embedpdf/pdfium'), fallbackFonts ? import('@embedpdf/engines/pdfium') : null]);
  const mod = await init(overrides);
  try {
    mod.PDFiumExt_Init();
  } catch {
    /* the library may already be initialised */
  }
  if (fonts) useFallbackFonts(mod, fonts.FontFallbackManager);
  return mod;
}

/**
 * Reads a font file while the engine waits for it. A page may only read bytes synchronously as text, so the file is
 * asked for in a charset that maps every byte to one character.
 */
function readFontNow(url: string): Uint8Array | null {
  const xhr = new XMLHttpRequest();
  xhr.open('GET', url, false);
  xhr.overrideMimeType('text/plain; charset=x-user-defined');
  xhr.send();
  if (xhr.status !== 200) return null;
  const text = xhr.responseText;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

/** Gives the engine the app's fallback fonts for scripts it has no glyphs of (the viewer's table). */
function useFallbackFonts(mod: PdfiumModule, FontFallbackManager: FallbackManagerClass): void {
  if (typeof location === 'undefined' || typeof XMLHttpRequest === 'undefined') return;
  try {
    const base = new URL(`${getBasePath()}/fonts/`, location.href).href;
    new FontFallbackManager({ ...fallbackFontConfig(base), fontLoader: readFontNow }).initialize(mod);
  } catch (error) {
    console.warn('Fallback fonts unavailable to the PDF engine:', error);
  }
}

/** Starts loading the engine ahead of need (once). */
export function preloadEngine(): void {
  void getEngine().catch(() => {
    /* reported when a caller needs the engine */
  });
}

/** The loaded engine; a failed load is forgotten so that a later call tries again. */
export function getEngine(): Promise<PdfiumModule> {
  if (loaded) return Promise.resolve(loaded);
  if (!loading) {
    const attempt = instantiate().then(
      (mod) => {
        if (loading === attempt) loaded = mod;
        return mod;
      },
      (error: unknown) => {
        if (loading === attempt) loading = null;
        throw error;
      },
    );
    loading = attempt;
  }
  return loading;
}

/** The engine when it is loaded already, else null. */
export function loadedEngine(): PdfiumModule | null {
  return loaded;
}

/** Forgets the engine instance; the next use makes a fresh one from the compiled binary. */
export function forgetEngineInstance(): void {
  loaded = null;
  loading = null;
}

/** True for a trap of the WebAssembly runtime (the engine's memory can no longer be trusted). */
export function isWasmRuntimeError(error: unknown): boolean {
  if (typeof WebAssembly !== 'undefined' && error instanceof WebAssembly.RuntimeError) return true;
  return error instanceof Error && error.name === 'RuntimeError';
}
