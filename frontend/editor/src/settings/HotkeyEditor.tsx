import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, StatusBadge, TextInput } from '../app/kit';
import { useHotkeys } from '../workbench/workflow/HotkeyProvider';
import { useToolWorkflow } from '../workbench/workflow/ToolWorkflowContext';
import { captureBinding, sameBinding } from '../workbench/workflow/hotkeys';
import { filterTools } from './hotkeyModel';

/** Lists every tool with its shortcut; a row's binding can be captured from the keyboard or reset. */
export function HotkeyEditor() {
  const { t } = useTranslation();
  const { toolRegistry } = useToolWorkflow();
  const { hotkeys, defaults, isMac, updateHotkey, resetHotkey, isBindingAvailable, pauseHotkeys, resumeHotkeys, getDisplayParts } = useHotkeys();
  const [query, setQuery] = useState('');
  const [capturing, setCapturing] = useState<string | null>(null);
  const [error, setError] = useState<{ id: string; text: string } | null>(null);
  const rowRef = useRef<HTMLDivElement | null>(null);

  const latest = useRef({ hotkeys, toolRegistry, isBindingAvailable, updateHotkey, isMac });
  latest.current = { hotkeys, toolRegistry, isBindingAvailable, updateHotkey, isMac };

  useEffect(() => {
    if (!capturing) return;
    pauseHotkeys();
    const stop = () => {
      setCapturing(null);
    };
    const onKey = (event: KeyboardEvent) => {
      // While capturing, every key press belongs to the editor.
      event.preventDefault();
      event.stopImmediatePropagation();
      const { isBindingAvailable: available, updateHotkey: update, hotkeys: current, toolRegistry: tools, isMac: mac } = latest.current;
      if (event.key === 'Escape') return stop();
      if (['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
      const binding = captureBinding(event);
      if (!binding) {
        setError({
          id: capturing,
          text: mac
            ? t('settings.hotkeys.errorModifier.mac', 'Include ⌘ (Command), ⌥ (Option), or another modifier in your shortcut.')
            : t('settings.hotkeys.errorModifier.windows', 'Include Ctrl, Alt, or another modifier in your shortcut.'),
        });
        return;
      }
      if (!available(binding, capturing)) {
        const owner = Object.entries(current).find(([id, b]) => id !== capturing && sameBinding(b, binding))?.[0];
        setError({ id: capturing, text: t('settingsPage.hotkeys.taken', 'Shortcut already used by {{tool}}.', { tool: (owner && tools[owner]?.name) ?? owner ?? '' }) });
        return;
      }
      update(capturing, binding);
      setError(null);
      stop();
    };
    const onPointer = (event: Event) => {
      if (!rowRef.current?.contains(event.target as Node)) stop();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('focusin', onPointer, true);
    window.addEventListener('blur', stop);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('focusin', onPointer, true);
      window.removeEventListener('blur', stop);
      resumeHotkeys();
    };
    // The texts follow the language of the moment capture started.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [capturing, pauseHotkeys, resumeHotkeys]);

  const tools = filterTools(Object.values(toolRegistry), query);
  const keys = (parts: string[]) => parts.join(' + ');
  return (
    <div className="settings-hotkeys" data-testid="settings-hotkeys">
      <TextInput
        className="settings-hotkeys__search"
        placeholder={t('settingsPage.hotkeys.search', 'Search tools...')}
        aria-label={t('settingsPage.hotkeys.search', 'Search tools...')}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {tools.length === 0 && <p className="settings-hotkeys__empty">{t('settingsPage.hotkeys.none', 'No tools found')}</p>}
      {tools.map((tool) => {
        const binding = hotkeys[tool.id];
        const fallback = defaults[tool.id];
        const custom = !!binding !== !!fallback || (!!binding && !sameBinding(binding, fallback));
        const isCapturing = capturing === tool.id;
        return (
          <div key={tool.id} className="settings-hotkeys__row" data-testid={`hotkey-row-${tool.id}`} ref={isCapturing ? rowRef : undefined}>
            <span className="settings-hotkeys__name">{tool.name}</span>
            <span className="settings-hotkeys__binding" data-testid={`hotkey-binding-${tool.id}`}>
              {binding ? keys(getDisplayParts(binding)) : ''}
            </span>
            {custom && <StatusBadge tone="info" size="sm" showDot={false} label={t('settingsPage.hotkeys.custom', 'Custom')} />}
            <span className="settings-hotkeys__default">
              {fallback
                ? t('settingsPage.hotkeys.default', 'Default: {{shortcut}}', { shortcut: keys(getDisplayParts(fallback)) })
                : t('settingsPage.hotkeys.notAssigned', 'Not assigned')}
            </span>
            <Button size="sm" variant={isCapturing ? 'primary' : 'secondary'} onClick={() => { setError(null); setCapturing(isCapturing ? null : tool.id); }}>
              {isCapturing ? t('settingsPage.hotkeys.capturing', 'Press keys… (Esc to cancel)') : t('settingsPage.hotkeys.change', 'Change shortcut')}
            </Button>
            <Button size="sm" variant="quiet" disabled={!custom} onClick={() => resetHotkey(tool.id)}>
              {t('settingsPage.hotkeys.reset', 'Reset')}
            </Button>
            {error?.id === tool.id && (
              <p className="settings-hotkeys__error" role="alert">
                {error.text}
              </p>
            )}
          </div>
        );
      })}
    </div>
  );
}
