import { useEffect, useRef, useState } from 'react';
import { ignore, type PdfEngine } from '@embedpdf/models';
import type { FontFallbackConfig } from '@embedpdf/engines/pdfium-worker-engine';
import { engineBinaryUrl } from '../../documents/engine/pdfiumModule';
import { fallbackFontConfig } from '../../documents/engine/fallbackFonts';
import { getBasePath } from '../../app/basePath';
import { fontBaseUrl } from './viewerHostModel';

// The viewer's PDF engine (a worker with its own copy of the engine binary). An engine can be started before the
// viewer mounts, so that the binary's download and compile overlap with the rest of a window's start; the viewer
// takes it over when its binary and font set are the ones it would start with itself, else starts its own.

export interface ViewerEngineConfig {
  wasmUrl: string;
  fontFallback: FontFallbackConfig;
}

type Engine = PdfEngine<Blob>;

/**
 * The configuration a viewer starts its engine with: our engine binary, and the fallback fonts from the app's own
 * assets (the engine joins "<baseUrl>/<file>" itself, and reads a font only when a page needs it).
 */
export function viewerEngineConfig(): ViewerEngineConfig {
  const fonts = new URL(fontBaseUrl(getBasePath()) + '/', globalThis.location?.href ?? 'http://127.0.0.1/').href;
  return { wasmUrl: engineBinaryUrl(), fontFallback: fallbackFontConfig(fonts) };
}

const keyOf = (config: ViewerEngineConfig) => JSON.stringify([config.wasmUrl, config.fontFallback]);

let waiting: { key: string; engine: Promise<Engine> } | null = null;
let viewerMounted = false;

async function createEngine(config: ViewerEngineConfig): Promise<Engine> {
  const { createPdfiumEngine } = await import('@embedpdf/engines/pdfium-worker-engine');
  return createPdfiumEngine(config.wasmUrl, { fontFallback: config.fontFallback });
}

function destroy(engine: Promise<Engine>): void {
  void engine.then(
    (e) => e.destroy?.(),
    () => undefined,
  );
}

/** An engine started ahead and not taken over in this time is stopped (the viewer then starts its own). */
export const PRESTARTED_ENGINE_KEPT_MS = 60_000;

/** Starts an engine ahead of the viewer (once; not when a viewer already runs one). */
export function prestartViewerEngine(config: ViewerEngineConfig): void {
  if (waiting || viewerMounted) return;
  const entry = { key: keyOf(config), engine: createEngine(config) };
  waiting = entry;
  const forget = () => {
    if (waiting !== entry) return;
    waiting = null;
    destroy(entry.engine);
  };
  entry.engine.catch(forget);
  setTimeout(forget, PRESTARTED_ENGINE_KEPT_MS);
}

/** The engine started ahead for this configuration, taken over by the caller; another one is stopped. */
function takePrestarted(config: ViewerEngineConfig): Promise<Engine> | null {
  const found = waiting;
  waiting = null;
  if (!found) return null;
  if (found.key === keyOf(config)) return found.engine;
  destroy(found.engine);
  return null;
}

/** The viewer's engine for `config`: a new one whenever the configuration changes, stopped on unmount. */
export function useViewerEngine(config: ViewerEngineConfig): { engine: Engine | null; isLoading: boolean; error: Error | null } {
  const [state, setState] = useState<{ engine: Engine | null; error: Error | null }>({ engine: null, error: null });
  const engineRef = useRef<Engine | null>(null);
  useEffect(() => {
    viewerMounted = true;
    let cancelled = false;
    setState({ engine: null, error: null });
    const started = takePrestarted(config) ?? createEngine(config);
    started.then(
      (engine) => {
        engineRef.current = engine;
        if (cancelled) return;
        setState({ engine, error: null });
      },
      (error: unknown) => {
        if (!cancelled) setState({ engine: null, error: error instanceof Error ? error : new Error(String(error)) });
      },
    );
    return () => {
      cancelled = true;
      viewerMounted = false;
      void started.then((engine) => {
        engine.closeAllDocuments?.().wait(() => {
          engine.destroy?.();
          if (engineRef.current === engine) engineRef.current = null;
        }, ignore);
      }, ignore);
    };
    // The configuration is compared by value: a new object with the same content keeps the engine.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keyOf(config)]);
  return { engine: state.engine, isLoading: !state.engine && !state.error, error: state.error };
}

/** For tests: a fresh page. */
export function resetViewerEngineForTests(): void {
  if (waiting) destroy(waiting.engine);
  waiting = null;
  viewerMounted = false;
}
