import { useEffect, useState } from 'react';
import { useSearchCapability } from '@embedpdf/plugin-search/react';

interface ResultState {
  results: Array<{ pageIndex: number; rects: Array<{ origin: { x: number; y: number }; size: { width: number; height: number } }> }>;
  activeResultIndex: number;
  showAllResults: boolean;
  active: boolean;
}

const PAD = 2;

/** The search results of one page: padded rounded boxes, the active one in its own colour and slightly larger. */
export function SearchHighlights({ documentId, pageIndex, scale }: { documentId: string; pageIndex: number; scale: number }) {
  const { provides } = useSearchCapability();
  const [state, setState] = useState<ResultState | null>(null);
  useEffect(() => {
    if (!provides) return;
    const scope = provides.forDocument(documentId);
    setState(scope.getState() as unknown as ResultState);
    return scope.onSearchResultStateChange((next) => setState(next as unknown as ResultState));
  }, [provides, documentId]);
  if (!state?.active) return null;
  const boxes = state.results.flatMap((result, index) =>
    result.pageIndex !== pageIndex || (!state.showAllResults && index !== state.activeResultIndex)
      ? []
      : result.rects.map((rect, r) => ({ key: `${index}-${r}`, rect, active: index === state.activeResultIndex })),
  );
  return (
    <div className="viewer-search-highlights" style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 5 }}>
      {boxes.map(({ key, rect, active }) => (
        <div
          key={key}
          data-testid="search-highlight"
          data-active={active || undefined}
          style={{
            position: 'absolute',
            left: rect.origin.x * scale - PAD,
            top: rect.origin.y * scale - PAD,
            width: rect.size.width * scale + 2 * PAD,
            height: rect.size.height * scale + 2 * PAD,
            borderRadius: 4,
            opacity: 0.4,
            background: active ? '#ff6b35' : '#ffff00',
            transform: active ? 'scale(1.02)' : undefined,
          }}
        />
      ))}
    </div>
  );
}
