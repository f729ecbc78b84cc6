import { useTranslation } from 'react-i18next';
import { useOpenFromComputer } from './useOpenFromComputer';

/** What the workbench shows with no file open. */
export function LandingView() {
  const { t } = useTranslation();
  const open = useOpenFromComputer();
  return (
    <div className="workbench-landing" data-testid="workbench-landing">
      <button type="button" className="workbench-landing__add" onClick={open}>
        {t('landing.addFiles', 'Add Files')}
      </button>
      <button type="button" className="workbench-landing__upload" onClick={open}>
        {t('landing.uploadFromComputer', 'Upload from computer')}
      </button>
      <p>{t('fileUpload.dropFilesHere', 'Drop files here or click the upload button')}</p>
    </div>
  );
}
