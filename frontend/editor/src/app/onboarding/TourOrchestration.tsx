import { createContext, useContext, useMemo, useRef, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useAllFiles, useFileManagement } from '../../documents/fileContext/hooks';
import type { VantorelFile } from '../../documents/fileIdentity';
import { useFilesModalContext } from '../../workbench/chooser/FilesModalProvider';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { withBasePath } from '../basePath';

/** The workbench actions of the tours. */
export interface TourOrchestration {
  saveWorkbenchState(): Promise<void>;
  restoreWorkbenchState(): Promise<void>;
  backToAllTools(): void;
  selectCropTool(): void;
  loadSampleFile(): Promise<void>;
  switchToViewer(): void;
  switchToPageEditor(): void;
  switchToActiveFiles(): void;
  selectFirstFile(): void;
  pinFile(): void;
  revealFileCardHoverMenu(): void;
  modifyCropSettings(): void;
  executeTool(): void;
  openFilesDialog(): void;
  closeFilesDialog(): void;
}

export const CROP_TOUR_AREA = { x: 80, y: 435, width: 440, height: 170 };

const TourOrchestrationContext = createContext<TourOrchestration | null>(null);

function click(selector: string) {
  document.querySelector<HTMLElement>(selector)?.click();
}

export function TourOrchestrationProvider({ children }: { children?: ReactNode }) {
  const { files, fileIds } = useAllFiles();
  const management = useFileManagement();
  const nav = useNavigationActions();
  const workflow = useToolWorkflow();
  const filesModal = useFilesModalContext();
  const latest = useRef({ files, fileIds, management, nav, workflow, filesModal });
  latest.current = { files, fileIds, management, nav, workflow, filesModal };
  const saved = useRef<{ files: VantorelFile[]; ids: Set<string> } | null>(null);

  const value = useMemo<TourOrchestration>(() => {
    const now = () => latest.current;
    const backToAllTools = () => {
      const { workflow: w, nav: n } = now();
      w.setLeftPanelView('toolPicker');
      w.setReaderMode(false);
      n.setSelectedTool(null);
    };
    return {
      async saveWorkbenchState() {
        const { files: current, fileIds: ids, management: m } = now();
        saved.current = { files: [...current], ids: new Set(ids) };
        if (ids.length > 0) await m.removeFiles([...ids], false);
      },
      async restoreWorkbenchState() {
        backToAllTools();
        const { fileIds: ids, management: m } = now();
        const kept = saved.current;
        saved.current = null;
        const added = ids.filter((id) => !kept?.ids.has(id));
        if (ids.length > 0) await m.removeFiles(ids.filter((id) => kept?.ids.has(id)), false);
        if (added.length > 0) await m.removeFiles(added, true);
        if (kept && kept.files.length > 0) {
          await m.addFiles(kept.files.map((f) => new File([f], f.name, { type: f.type, lastModified: f.lastModified })));
        }
      },
      backToAllTools,
      selectCropTool: () => now().workflow.handleToolSelect('crop'),
      async loadSampleFile() {
        const { filesModal: modal, management: m } = now();
        modal.closeFilesModal();
        try {
          const response = await fetch(withBasePath('/samples/Sample.pdf'));
          if (!response.ok) throw new Error(`HTTP ${response.status}`);
          const blob = await response.blob();
          await m.addFiles([new File([blob], 'Sample.pdf', { type: 'application/pdf' })]);
        } catch (error) {
          console.error('Failed to load sample file:', error);
        } finally {
          modal.closeFilesModal();
        }
      },
      switchToViewer: () => now().nav.setWorkbench('viewer'),
      switchToPageEditor: () => now().nav.setWorkbench('pageEditor'),
      switchToActiveFiles: () => now().nav.setWorkbench('fileEditor'),
      selectFirstFile() {
        const check = document.querySelector<HTMLInputElement>('.file-card__check input, .file-card__check');
        if (check && !(check as HTMLInputElement).checked) check.click();
      },
      pinFile: () => click('.file-card [data-action="pin"], .file-card__tools button'),
      revealFileCardHoverMenu() {
        document.querySelector('.file-card')?.classList.add('file-card--hover');
        window.dispatchEvent(new Event('resize'));
      },
      modifyCropSettings: () => window.dispatchEvent(new CustomEvent('tour:setCropArea', { detail: CROP_TOUR_AREA })),
      executeTool: () => click('[data-testid="tool-run"], .tool-run button'),
      openFilesDialog: () => now().filesModal.openFilesModal(),
      closeFilesDialog: () => now().filesModal.closeFilesModal(),
    };
  }, []);

  return <TourOrchestrationContext.Provider value={value}>{children}</TourOrchestrationContext.Provider>;
}

export function useTourOrchestration(): TourOrchestration {
  const value = useContext(TourOrchestrationContext);
  if (!value) throw new Error('useTourOrchestration must be used within TourOrchestrationProvider');
  return value;
}

/** The settings actions of the administrators' tour. */
export interface AdminTourOrchestration {
  saveAdminState(): void;
  restoreAdminState(): void;
  openConfigModal(): void;
  closeConfigModal(): void;
  navigateToSection(section: string): void;
  glowSection(section: string): void;
  scrollNavToSection(section: string): Promise<void>;
  scrollToSetting(selector: string): void;
}

const AdminTourContext = createContext<AdminTourOrchestration | null>(null);

const frames = (n: number) =>
  new Promise<void>((resolve) => {
    const step = (left: number) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
    step(n);
  });

export function AdminTourOrchestrationProvider({ children }: { children?: ReactNode }) {
  const navigate = useNavigate();
  const location = useLocation();
  const where = useRef(location.pathname + location.search);
  where.current = location.pathname + location.search;
  const savedPath = useRef<string | null>(null);
  const value = useMemo<AdminTourOrchestration>(
    () => ({
      saveAdminState: () => {
        savedPath.current = where.current;
      },
      restoreAdminState: () => {
        navigate(savedPath.current ?? '/', { replace: true });
        savedPath.current = null;
      },
      openConfigModal: () => navigate('/settings/overview'),
      closeConfigModal: () => navigate('/'),
      navigateToSection: (section) => navigate(`/settings/${section}`),
      glowSection: (section) => {
        setTimeout(() => {
          document.querySelector(`[data-tour="admin-${section}-nav"]`)?.classList.add('tour-nav-glow');
          document.querySelector('.settings-page__content, .settings-page')?.classList.add('tour-content-glow');
        }, 100);
      },
      scrollNavToSection: async (section) => {
        const nav = document.querySelector<HTMLElement>('.modal-nav-scroll');
        const entry = document.querySelector<HTMLElement>(`[data-tour="admin-${section}-nav"]`);
        if (nav && entry) nav.scrollTop = entry.offsetTop - nav.clientHeight / 2 + entry.clientHeight / 2;
        await frames(3);
      },
      scrollToSetting: (selector) => {
        setTimeout(() => document.querySelector(selector)?.scrollIntoView({ block: 'center' }), 300);
      },
    }),
    [navigate],
  );
  return <AdminTourContext.Provider value={value}>{children}</AdminTourContext.Provider>;
}

export function useAdminTourOrchestration(): AdminTourOrchestration {
  const value = useContext(AdminTourContext);
  if (!value) throw new Error('useAdminTourOrchestration must be used within AdminTourOrchestrationProvider');
  return value;
}
