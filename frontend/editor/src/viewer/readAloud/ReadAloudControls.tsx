import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { SUPPORTED_LANGUAGES } from '../../app/i18n/languages';
import { useLive } from '../overlays/live';
import type { ReadAloudController } from './readAloudController';
import { offeredLanguages } from './readAloudModel';

/** The read-aloud button of the workbench bar with its drop-down of speed and language. */
export function ReadAloudButton({ controller, onToggle, disabled }: { controller: ReadAloudController; onToggle: () => void; disabled: boolean }) {
  const { t } = useTranslation();
  const state = useLive(controller.state);
  const [open, setOpen] = useState(false);
  const label = t('viewer.readAloud.label', 'Read Aloud');
  const unavailable = !state.available;
  const languages = offeredLanguages(SUPPORTED_LANGUAGES, state.supported);
  return (
    <span className="viewer-tool-anchor" data-button-id="viewer-read-aloud">
      <button
        type="button"
        className="workbench-bar__button"
        data-testid="read-aloud-button"
        aria-pressed={state.speaking}
        aria-label={state.speaking ? t('viewer.readAloud.stop', 'Stop reading') : label}
        title={unavailable ? t('viewer.readAloud.unavailable', 'Read aloud is not available: this system has no speech synthesis') : label}
        disabled={disabled || unavailable}
        onClick={onToggle}
      >
        <Icon name={state.speaking ? 'player-stop' : 'volume'} size={18} />
      </button>
      <button
        type="button"
        className="workbench-bar__button"
        data-testid="read-aloud-options"
        aria-label={t('viewer.readAloud.options', 'Read aloud options')}
        aria-expanded={open}
        disabled={disabled || unavailable}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="chevron-down" size={14} />
      </button>
      {open && !unavailable && (
        <div className="viewer-tool-popover" data-testid="read-aloud-popover">
          <label className="viewer-tool-popover__field">
            {t('viewer.readAloud.speed', 'Speed')}: {state.rate.toFixed(1)}x
            <input
              type="range"
              min={0.5}
              max={2}
              step={0.1}
              value={state.rate}
              list="viewer-read-aloud-marks"
              aria-label={t('viewer.readAloud.speed', 'Speed')}
              onChange={(e) => controller.setRate(Number(e.target.value))}
            />
          </label>
          <datalist id="viewer-read-aloud-marks">
            <option value="0.5" label="0.5x" />
            <option value="1" label="1x" />
            <option value="2" label="2x" />
          </datalist>
          {languages.length > 1 && (
            <label className="viewer-tool-popover__field">
              {t('viewer.readAloud.language', 'Language')}
              <select
                value={state.language}
                aria-label={t('viewer.readAloud.selectLanguage', 'Select language')}
                onChange={(e) => controller.setLanguage(e.target.value)}
              >
                {languages.map((l) => (
                  <option key={l.code} value={l.code}>
                    {l.name}
                  </option>
                ))}
              </select>
            </label>
          )}
        </div>
      )}
    </span>
  );
}

/** The box over the word being spoken, on its page. */
export function ReadAloudHighlight({ controller, pageIndex, scale }: { controller: ReadAloudController; pageIndex: number; scale: number }) {
  const { highlight } = useLive(controller.state);
  if (!highlight || highlight.pageIndex !== pageIndex) return null;
  const { item, pageHeight } = highlight;
  const height = item.height || Math.hypot(item.transform[2], item.transform[3]) || 10;
  return (
    <div
      className="viewer-read-aloud-word"
      data-testid="read-aloud-word"
      data-word={highlight.word}
      data-item={item.str}
      style={{
        position: 'absolute',
        left: item.transform[4] * scale,
        top: (pageHeight - item.transform[5] - height * 0.8) * scale,
        width: item.width * scale,
        height: height * 1.05 * scale,
        background: 'rgba(255, 193, 7, 0.6)',
        borderRadius: 3,
        pointerEvents: 'none',
        zIndex: 15,
        mixBlendMode: 'multiply',
      }}
    />
  );
}
