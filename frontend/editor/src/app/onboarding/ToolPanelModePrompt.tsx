import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../kit';
import { usePreferences } from '../preferences/PreferencesProvider';
import type { ToolPanelMode } from '../preferences/preferencesService';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';

/** The one-time question how tool panels open, asked once the introduction was seen. */
export function ToolPanelModePrompt({ blocked }: { blocked: boolean }) {
  const { t } = useTranslation();
  const { preferences, updatePreference } = usePreferences();
  const workflow = useToolWorkflow();
  if (blocked || !preferences.hasSeenIntroOnboarding || preferences.toolPanelModePromptSeen) return null;

  const choose = (mode: ToolPanelMode) => {
    updatePreference('defaultToolPanelMode', mode);
    updatePreference('toolPanelModePromptSeen', true);
    updatePreference('hasSelectedToolPanelMode', true);
    workflow.setToolPanelMode(mode);
  };
  const later = () => {
    if (preferences.defaultToolPanelMode !== 'sidebar') updatePreference('defaultToolPanelMode', 'sidebar');
    updatePreference('toolPanelModePromptSeen', true);
    updatePreference('hasSelectedToolPanelMode', true);
    workflow.setToolPanelMode('sidebar');
  };
  return (
    <Modal
      open
      onClose={later}
      title={t('toolPanelModePrompt.title', 'Choose how you browse tools')}
      width="lg"
      footer={
        <Button variant="quiet" onClick={later}>
          {t('toolPanelModePrompt.maybeLater', 'Maybe later')}
        </Button>
      }
    >
      <div className="tool-mode-prompt">
        <div className="tool-mode-prompt__card" data-testid="tool-mode-sidebar">
          <h3>
            {t('toolPanelModePrompt.sidebarTitle', 'Sidebar mode')}{' '}
            <span className="onboarding-slide__badge">{t('toolPanelModePrompt.recommended', 'Recommended')}</span>
          </h3>
          <p>{t('toolPanelModePrompt.sidebarDescription', 'Tools open in a panel beside your documents.')}</p>
          <Button onClick={() => choose('sidebar')}>{t('toolPanelModePrompt.chooseSidebar', 'Use sidebar mode')}</Button>
        </div>
        <div className="tool-mode-prompt__card" data-testid="tool-mode-fullscreen">
          <h3>{t('toolPanelModePrompt.fullscreenTitle', 'Fullscreen mode')}</h3>
          <p>{t('toolPanelModePrompt.fullscreenDescription', 'The tool list fills the workbench with every tool at a glance.')}</p>
          <Button variant="secondary" onClick={() => choose('fullscreen')}>
            {t('toolPanelModePrompt.chooseFullscreen', 'Use fullscreen mode')}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
