import type { TFunction } from 'i18next';
import type { TourType } from '../onboardingRules';
import type { AdminTourOrchestration, TourOrchestration } from '../TourOrchestration';

export type TourPosition = 'center' | 'right' | 'left' | 'top' | 'bottom';

/** What a step may do when it is entered or left: the workbench's tour actions and a few of the settings. */
export type TourActions = Omit<TourOrchestration, 'restoreWorkbenchState'> &
  Pick<AdminTourOrchestration, 'saveAdminState' | 'openConfigModal' | 'navigateToSection' | 'glowSection' | 'scrollNavToSection'> & {
    openHelpSettings(): void;
  };

export interface TourStep {
  /** The element highlighted: a "data-tour" mark or a class; none for a centred step. */
  target: string | null;
  /** The step's text, translated; it may hold <strong> emphasis. */
  text: (t: TFunction) => string;
  position: TourPosition;
  padding?: number;
  timeoutMs?: number;
  /** Find the target by scrolling the tool list. */
  inToolList?: boolean;
  enter?: (a: TourActions) => Promise<void> | void;
  leave?: (a: TourActions) => Promise<void> | void;
}

const tools: TourStep[] = [
  { target: '.tool-picker', text: (t) => t('onboarding.allTools', 'This is the <strong>list of all tools</strong>. Browse by category or search by name.'), position: 'right',
    enter: async (a) => { await a.saveWorkbenchState(); a.backToAllTools(); } },
  { target: '[data-tool-id="crop"]', text: (t) => t('onboarding.selectCropTool', "Let's pick the <strong>Crop</strong> tool."), position: 'right', inToolList: true,
    leave: (a) => a.selectCropTool() },
  { target: '.tool-panel', text: (t) => t('onboarding.toolInterface', 'Every tool opens here with its <strong>settings</strong> and its run button.'), position: 'right' },
  { target: '.file-sidebar', text: (t) => t('onboarding.filesButton', 'Your <strong>files</strong> live here. Add them from your computer or from stored files.'), position: 'right',
    leave: (a) => a.openFilesDialog() },
  { target: '.kra-modal', text: (t) => t('onboarding.fileSources', 'Files can come from <strong>several sources</strong>. We load a sample file for you.'), position: 'left',
    leave: (a) => a.loadSampleFile() },
  { target: '.workbench-main', text: (t) => t('onboarding.workbench', 'The <strong>workbench</strong> shows your documents.'), position: 'left' },
  { target: '.workbench-bar__views', text: (t) => t('onboarding.activeFiles', 'The <strong>active files</strong> view shows every open file as a card.'), position: 'bottom',
    enter: (a) => a.switchToActiveFiles() },
  { target: '.file-card__check', text: (t) => t('onboarding.fileCheckbox', 'Tick a file to <strong>select</strong> it for the tool.'), position: 'bottom',
    leave: (a) => a.selectFirstFile() },
  { target: '.tool-panel', text: (t) => t('onboarding.cropSettings', 'Set the <strong>crop area</strong>; we filled it in for you.'), position: 'right',
    enter: (a) => a.modifyCropSettings() },
  { target: '.tool-panel', text: (t) => t('onboarding.runButton', 'Press the <strong>run button</strong> to apply the tool.'), position: 'right',
    leave: (a) => a.executeTool() },
  { target: '.workbench-main', text: (t) => t('onboarding.results', 'The <strong>result</strong> appears here once the tool has run.'), position: 'left' },
  { target: '.file-card', text: (t) => t('onboarding.fileReplacement', 'The result becomes a <strong>new version</strong> of your file; the original is kept in its history.'), position: 'bottom',
    enter: (a) => a.revealFileCardHoverMenu() },
  { target: '.file-card__tools', text: (t) => t('onboarding.pinButton', '<strong>Pin</strong> a file to keep it in the workbench after a tool runs.'), position: 'bottom',
    leave: (a) => a.pinFile() },
  { target: null, text: (t) => t('onboarding.wrapUp', "That's it! You can replay this tour any time from the <strong>settings</strong>."), position: 'center',
    leave: (a) => a.openHelpSettings() },
];

const whatsnew: TourStep[] = [
  { target: '.quick-rail', text: (t) => t('onboarding.whatsNew.quickAccess', 'The <strong>quick access rail</strong> takes you to the tools, your files and the settings.'), position: 'right',
    enter: (a) => a.saveWorkbenchState() },
  { target: '.tool-panel', text: (t) => t('onboarding.whatsNew.leftPanel', 'The <strong>tool panel</strong> lists every tool and holds the settings of the chosen one.'), position: 'right',
    leave: (a) => a.openFilesDialog() },
  { target: '.file-sidebar', text: (t) => t('onboarding.whatsNew.fileUpload', 'Add <strong>files</strong> here. We load a sample file for you.'), position: 'right',
    leave: async (a) => { await a.loadSampleFile(); a.switchToViewer(); } },
  { target: '.workbench-bar', text: (t) => t('onboarding.whatsNew.topBar', 'The <strong>top bar</strong> switches between the viewer, the page editor and your active files.'), position: 'bottom' },
  { target: '.workbench-bar__views', text: (t) => t('onboarding.whatsNew.pageEditorView', 'The <strong>page editor</strong> rearranges, rotates and deletes pages.'), position: 'bottom',
    enter: (a) => a.switchToPageEditor() },
  { target: '.workbench-bar__views', text: (t) => t('onboarding.whatsNew.activeFilesView', 'The <strong>active files</strong> view shows all open files.'), position: 'bottom',
    enter: (a) => a.switchToActiveFiles() },
  { target: null, text: (t) => t('onboarding.whatsNew.wrapUp', 'You are all set. Replay this tour any time from the <strong>settings</strong>.'), position: 'center' },
];

const section = (name: string) => (a: TourActions) => {
  a.navigateToSection(name);
  a.glowSection(name);
};

const admin: TourStep[] = [
  { target: null, text: (t) => t('adminOnboarding.welcome', "Welcome, administrator. Let's look at the <strong>settings</strong> you manage."), position: 'center',
    enter: (a) => a.saveAdminState() },
  { target: '.quick-rail', text: (t) => t('adminOnboarding.configButton', 'The <strong>settings</strong> open from the rail.'), position: 'right',
    leave: (a) => a.openConfigModal() },
  { target: '.settings-page', text: (t) => t('adminOnboarding.settingsOverview', 'The <strong>settings overview</strong> gathers every section.'), position: 'center' },
  { target: '[data-tour="admin-people-nav"]', text: (t) => t('adminOnboarding.teamsAndUsers', '<strong>Teams and users</strong> are managed here.'), position: 'right', enter: section('people') },
  { target: '[data-tour="admin-general-nav"]', text: (t) => t('adminOnboarding.systemCustomization', '<strong>System customisation</strong>: names, languages and defaults.'), position: 'right', enter: section('general') },
  { target: '[data-tour="admin-database-nav"]', text: (t) => t('adminOnboarding.databaseSection', 'The <strong>database</strong> section keeps backups.'), position: 'right', enter: section('database') },
  { target: '[data-tour="admin-connections-nav"]', text: (t) => t('adminOnboarding.connectionsSection', '<strong>Connections</strong> to outside services are set up here.'), position: 'right', enter: section('connections') },
  { target: '[data-tour="admin-tools-nav"]', text: (t) => t('adminOnboarding.adminTools', 'The <strong>administrator tools</strong> control which tools are offered.'), position: 'right', enter: section('tools') },
  { target: '[data-tour="admin-audit-nav"]', text: (t) => t('adminOnboarding.wrapUp', "That's the tour. The <strong>audit</strong> log is at the end of the list."), position: 'right', timeoutMs: 5_000,
    enter: (a) => a.scrollNavToSection('audit') },
];

export const TOURS: Record<TourType, TourStep[]> = { tools, whatsnew, admin };
