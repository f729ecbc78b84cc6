import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { useFileSelectors } from '../../documents';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ServerToolPanel, type ServerTool, type ToolSettingsProps } from '../shared/serverTool';
import { normalizeAngle, rotateTool, useRotateParameters, type RotateParameters } from './rotateTool';

export function RotateSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<RotateParameters>) {
  const { t } = useTranslation();
  return (
    <div className="tool-selector" data-testid="rotate-buttons">
      <Button variant="secondary" size="sm" disabled={disabled} onClick={() => set('angle', normalizeAngle(p.angle - 90))} data-testid="rotate-left">
        {t('rotate.left', 'Rotate left')}
      </Button>
      <Button variant="secondary" size="sm" disabled={disabled} onClick={() => set('angle', normalizeAngle(p.angle + 90))} data-testid="rotate-right">
        {t('rotate.right', 'Rotate right')}
      </Button>
      <span className="tool-setting__hint" data-testid="rotate-angle">{`${normalizeAngle(p.angle)}°`}</span>
    </div>
  );
}

/** The first selected file's first page, turned as the run would turn it. */
function RotatePreview({ file, angle }: { file: File | undefined; angle: number }) {
  const selectors = useFileSelectors();
  const id = (file as (File & { fileId?: string }) | undefined)?.fileId;
  const thumbnail = id ? selectors.getVantorelFileStub(id)?.thumbnailUrl : undefined;
  return (
    <div className="rotate-preview" data-testid="rotate-preview">
      {thumbnail ? <img src={thumbnail} alt="" style={{ transform: `rotate(${normalizeAngle(angle)}deg)` }} /> : null}
    </div>
  );
}

const rotateWithTurns: ServerTool<RotateParameters> = { ...rotateTool, useParameters: useRotateParameters };

export default function RotatePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={rotateWithTurns}
      panelProps={props}
      Settings={RotateSettings}
      texts={{ submit: t('rotate.submit', 'Rotate'), results: t('rotate.title', 'Rotation Results') }}
      preview={(base) => (
        <>
          <ArrowKeys onTurn={(by) => base.params.updateParameter('angle', normalizeAngle(base.params.parameters.angle + by))} />
          <RotatePreview file={base.selectedFiles[0]} angle={base.params.parameters.angle} />
        </>
      )}
    />
  );
}

/** While the panel is shown, the Right and Left arrow keys turn by a quarter. */
function ArrowKeys({ onTurn }: { onTurn: (by: number) => void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName))) return;
      if (e.key === 'ArrowRight') onTurn(90);
      else if (e.key === 'ArrowLeft') onTurn(-90);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onTurn]);
  return null;
}
