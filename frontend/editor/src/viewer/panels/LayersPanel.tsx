import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { useViewer } from '../context';
import { PanelMessage, SidePanelFrame } from './SidePanelFrame';
import { applyVisibility, layerTree, leafIds, visibilityByName, type LayerNode, type OptionalContentGroup, type OrderEntry } from './panelsModel';
import { writeLayerVisibility } from './pdfStructures';

const APPLY_DELAY_MS = 300;

export interface DocumentLayers {
  status: 'loading' | 'ready' | 'error';
  groups: OptionalContentGroup[];
  tree: LayerNode[];
}

/** Reads the optional-content groups of `file` with the browser PDF parser; tells the viewer whether it has layers. */
export function useDocumentLayers(file: File | null, key: string | null): DocumentLayers {
  const { setHasLayers } = useViewer();
  const [layers, setLayers] = useState<DocumentLayers>({ status: 'loading', groups: [], tree: [] });
  useEffect(() => {
    if (!file || !key) {
      setHasLayers(false);
      return;
    }
    let cancelled = false;
    setLayers({ status: 'loading', groups: [], tree: [] });
    (async () => {
      const doc = await pdfDocumentService.createDocument(new Uint8Array(await file.arrayBuffer()));
      try {
        const config = await doc.getOptionalContentConfig();
        const groups: OptionalContentGroup[] = [];
        for (const [id, group] of config as unknown as Iterable<[string, { name?: string; visible?: boolean }]>)
          groups.push({ id, name: group.name ?? '', visible: group.visible !== false });
        return { groups, tree: layerTree(groups, config.getOrder() as OrderEntry[] | null) };
      } finally {
        void pdfDocumentService.destroyDocument(doc);
      }
    })().then(
      ({ groups, tree }) => {
        if (cancelled) return;
        setLayers({ status: 'ready', groups, tree });
        setHasLayers(groups.length > 0);
      },
      (error: unknown) => {
        if (cancelled) return;
        console.error('[LayerSidebar] Failed to read PDF layers:', error);
        setLayers({ status: 'error', groups: [], tree: [] });
        setHasLayers(false);
      },
    );
    return () => {
      cancelled = true;
    };
    // The key stands for the file and its version.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, setHasLayers]);
  return layers;
}

function LayerRow({ node, onToggle, collapsed, onCollapse }: { node: LayerNode; onToggle: (node: LayerNode) => void; collapsed: Set<string>; onCollapse: (id: string) => void }) {
  const { t } = useTranslation();
  const open = !collapsed.has(node.id);
  return (
    <li>
      <div className="viewer-tree__row">
        {node.children ? (
          <button type="button" className="viewer-panel__icon-button" aria-expanded={open} aria-label={node.name} onClick={() => onCollapse(node.id)}>
            <Icon name={open ? 'chevron-down' : 'chevron-right'} size={14} />
          </button>
        ) : (
          <span className="viewer-tree__spacer" />
        )}
        <label className="viewer-tree__label">
          <input type="checkbox" checked={node.visible} data-testid="viewer-layer-toggle" data-layer={node.name} onChange={() => onToggle(node)} />
          <span>{node.name || t('viewer.panels.untitled', 'Untitled')}</span>
        </label>
      </div>
      {node.children && open && (
        <ul>
          {node.children.map((child) => (
            <LayerRow key={child.id} node={child} onToggle={onToggle} collapsed={collapsed} onCollapse={onCollapse} />
          ))}
        </ul>
      )}
    </li>
  );
}

/** The document's layers; a change of visibility is written as a new version once the user pauses. */
export function LayersPanel({ file, layers, right }: { file: File | null; layers: DocumentLayers; right: number }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const [visibility, setVisibility] = useState<Record<string, boolean>>({});
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => setVisibility({}), [layers]);
  useEffect(() => () => clearTimeout(timer.current), []);

  const change = (ids: string[], visible: boolean) => {
    const next = { ...visibility, ...Object.fromEntries(ids.map((id) => [id, visible])) };
    setVisibility(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (!file) return;
      file
        .arrayBuffer()
        .then((bytes) => writeLayerVisibility(bytes, visibilityByName(layers.groups, next)))
        .then((bytes) => viewer.applyDocumentBytes(bytes, 'layers'))
        .catch((error: unknown) => console.error('[LayerSidebar] Failed to apply layer changes:', error));
    }, APPLY_DELAY_MS);
  };
  const tree = applyVisibility(layers.tree, visibility);

  let body;
  if (layers.status === 'loading') body = <PanelMessage role="status">{t('viewer.panels.layersLoading', 'Loading layers...')}</PanelMessage>;
  else if (layers.status === 'error') body = <PanelMessage role="alert">{t('viewer.panels.layersFailed', 'Failed to read PDF layers')}</PanelMessage>;
  else if (tree.length === 0) body = <PanelMessage>{t('viewer.panels.noLayers', 'This document has no layers.')}</PanelMessage>;
  else
    body = (
      <ul className="viewer-tree">
        {tree.map((node) => (
          <LayerRow
            key={node.id}
            node={node}
            onToggle={(n) => change(n.children ? leafIds(n.children) : [n.id], !n.visible)}
            collapsed={collapsed}
            onCollapse={(id) =>
              setCollapsed((old) => {
                const next = new Set(old);
                if (next.has(id)) next.delete(id);
                else next.add(id);
                return next;
              })
            }
          />
        ))}
      </ul>
    );
  const all = leafIds(layers.tree);
  return (
    <SidePanelFrame
      id="layers"
      icon="stack-2"
      title={t('viewer.panels.layers', 'Layers')}
      right={right}
      onClose={viewer.toggleLayerSidebar}
      actions={
        all.length > 0 && (
          <>
            <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.showAllLayers', 'Show all layers')} aria-label={t('viewer.panels.showAllLayers', 'Show all layers')} onClick={() => change(all, true)}>
              <Icon name="eye" size={14} />
            </button>
            <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.hideAllLayers', 'Hide all layers')} aria-label={t('viewer.panels.hideAllLayers', 'Hide all layers')} onClick={() => change(all, false)}>
              <Icon name="eye-off" size={14} />
            </button>
          </>
        )
      }
    >
      {body}
    </SidePanelFrame>
  );
}
