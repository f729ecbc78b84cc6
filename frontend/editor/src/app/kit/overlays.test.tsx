import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Dropdown, DROPDOWN_CONTEXT_ERROR, DROPDOWN_TRIGGER_ERROR } from './Dropdown';
import { Modal } from './Modal';
import { computeMenuPosition, computeTooltipPosition } from './position';

const key = (k: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(document.activeElement ?? document.body, { key: k, ...init });

function Dialog({ onClose = () => {}, startOpen = true, ...props }: Partial<Parameters<typeof Modal>[0]> & { startOpen?: boolean }) {
  const [open, setOpen] = useState(startOpen);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <Modal
        open={open}
        title="Rename file"
        footer={<button type="button">Save</button>}
        {...props}
        onClose={() => {
          onClose();
          setOpen(false);
        }}
      >
        <input aria-label="Name" />
      </Modal>
    </>
  );
}

describe('Modal', () => {
  it('traps focus, closes on Escape, and restores page scroll and focus afterwards', () => {
    document.body.style.overflow = 'scroll';
    render(<Dialog startOpen={false} />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Rename file' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.body.style.overflow).toBe('hidden');
    expect(document.activeElement).toBe(screen.getByLabelText('Name'));

    // Tab order inside: Close, Name, Save; it wraps both ways.
    const save = screen.getByRole('button', { name: 'Save' });
    const close = screen.getByRole('button', { name: 'Close' });
    save.focus();
    key('Tab');
    expect(document.activeElement).toBe(close);
    key('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(save);
    // Focus that escapes to the page is pulled back.
    act(() => opener.focus());
    expect(dialog.contains(document.activeElement)).toBe(true);

    key('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.body.style.overflow).toBe('scroll');
    expect(document.activeElement).toBe(opener);
  });

  it('honours the close switches for Escape and backdrop', () => {
    const onClose = vi.fn();
    render(<Dialog onClose={onClose} disableEscapeClose disableBackdropClose />);
    key('Escape');
    fireEvent.mouseDown(document.querySelector('.kra-modal__backdrop')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('closes on a backdrop press, names an untitled dialog by its label and shows a back button', () => {
    const onClose = vi.fn();
    const onBack = vi.fn();
    render(<Dialog onClose={onClose} title={undefined} label="Choose files" onBack={onBack} width="lg" />);
    const dialog = screen.getByRole('dialog', { name: 'Choose files' });
    expect(dialog.className).toContain('kra-modal--lg');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(onBack).toHaveBeenCalledOnce();
    fireEvent.mouseDown(document.querySelector('.kra-modal__backdrop')!);
    expect(onClose).toHaveBeenCalledOnce();
  });
});

function Menu({ onSelect = () => {}, onOpenChange }: { onSelect?: (v: string) => void; onOpenChange?: (o: boolean) => void }) {
  return (
    <Dropdown.Root onOpenChange={onOpenChange}>
      <Dropdown.Trigger>
        <button type="button">Actions</button>
      </Dropdown.Trigger>
      <Dropdown.Menu autoFocus label="File actions">
        <Dropdown.Item onSelect={() => onSelect('open')}>Open</Dropdown.Item>
        <Dropdown.Item disabled onSelect={() => onSelect('share')}>
          Share
        </Dropdown.Item>
        <Dropdown.Divider />
        <Dropdown.Item active onSelect={() => onSelect('rename')}>
          Rename
        </Dropdown.Item>
        <Dropdown.Item onSelect={() => onSelect('delete')}>Delete</Dropdown.Item>
      </Dropdown.Menu>
    </Dropdown.Root>
  );
}

describe('Dropdown', () => {
  it('moves through enabled items with wrap-around, Home and End', () => {
    render(<Menu />);
    const trigger = screen.getByRole('button', { name: 'Actions' });
    fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(trigger.getAttribute('aria-haspopup')).toBe('menu');
    expect(trigger.getAttribute('aria-controls')).toBe(screen.getByRole('menu', { name: 'File actions' }).id);
    const name = () => document.activeElement?.textContent;
    expect(name()).toBe('Open');
    const steps: Array<[string, string]> = [
      ['ArrowDown', 'Rename'],
      ['ArrowDown', 'Delete'],
      ['ArrowDown', 'Open'],
      ['ArrowUp', 'Delete'],
      ['Home', 'Open'],
      ['End', 'Delete'],
    ];
    for (const [k, expected] of steps) {
      key(k);
      expect(name()).toBe(expected);
    }
    const rename = screen.getByRole('menuitem', { name: 'Rename' });
    expect(rename.className).toContain('is-active');
    expect(rename.getAttribute('aria-current')).toBe('true');
    expect(screen.getByRole('menuitem', { name: 'Share' }).className).toContain('is-disabled');
  });

  it('closes on Escape with focus back on the trigger, on an outside press, and after a choice', () => {
    const onSelect = vi.fn();
    const onOpenChange = vi.fn();
    render(<Menu onSelect={onSelect} onOpenChange={onOpenChange} />);
    const trigger = screen.getByRole('button', { name: 'Actions' });
    fireEvent.click(trigger);
    key('Escape');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);

    fireEvent.click(trigger);
    fireEvent.mouseDown(screen.getByRole('menuitem', { name: 'Open' }));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Share' }));
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(onSelect).toHaveBeenCalledWith('delete');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(onOpenChange.mock.calls.map((c) => c[0])).toEqual([true, false, true, false, true, false]);
  });

  it('follows the open prop when controlled', () => {
    const onOpenChange = vi.fn();
    const { rerender } = render(
      <Dropdown.Root open={false} onOpenChange={onOpenChange}>
        <Dropdown.Trigger>
          <button type="button">More</button>
        </Dropdown.Trigger>
        <Dropdown.Menu>
          <Dropdown.Item>One</Dropdown.Item>
        </Dropdown.Menu>
      </Dropdown.Root>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    expect(onOpenChange).toHaveBeenCalledWith(true);
    expect(screen.queryByRole('menu')).toBeNull();
    rerender(
      <Dropdown.Root open onOpenChange={onOpenChange}>
        <Dropdown.Trigger>
          <button type="button">More</button>
        </Dropdown.Trigger>
        <Dropdown.Menu>
          <Dropdown.Item>One</Dropdown.Item>
        </Dropdown.Menu>
      </Dropdown.Root>,
    );
    expect(screen.getByRole('menu')).toBeTruthy();
  });

  it('refuses parts outside a root and a trigger without exactly one element', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Dropdown.Item>Lost</Dropdown.Item>)).toThrow(DROPDOWN_CONTEXT_ERROR);
    expect(() =>
      render(
        <Dropdown.Root>
          <Dropdown.Trigger>
            {
              [
                <button key="a" type="button">
                  A
                </button>,
                <button key="b" type="button">
                  B
                </button>,
              ] as unknown as ReactElement
            }
          </Dropdown.Trigger>
        </Dropdown.Root>,
      ),
    ).toThrow(DROPDOWN_TRIGGER_ERROR);
  });
});

describe('placement', () => {
  const box = (left: number, top: number, width: number, height: number) => ({
    left, top, width, height, right: left + width, bottom: top + height,
  });
  const viewport = { width: 1000, height: 800 };

  it('opens a menu near the bottom upwards, limited to the space above less the gap', () => {
    const p = computeMenuPosition(box(900, 700, 60, 30), { width: 200, height: 300 }, viewport, { placement: 'vertical', align: 'end' });
    expect(p).toEqual({ bottom: 104, maxHeight: 696, side: 'above', right: 40 });
    const below = computeMenuPosition(box(10, 100, 60, 30), { width: 200, height: 300 }, viewport, { placement: 'vertical', align: 'start' });
    expect(below).toEqual({ top: 134, maxHeight: 666, side: 'below', left: 10 });
  });

  it('places side menus right of the trigger inside the window, else falls back to vertical', () => {
    const side = computeMenuPosition(box(100, 700, 80, 30), { width: 300, height: 400 }, viewport, { placement: 'side', align: 'start' });
    expect(side).toEqual({ top: 392, left: 184, maxHeight: 784, side: 'right' });
    const noRoom = computeMenuPosition(box(800, 100, 80, 30), { width: 0, height: 100 }, viewport, { placement: 'side', align: 'start' });
    expect(noRoom).toMatchObject({ side: 'below', left: 592 });
  });

  it.each([
    ['top', box(400, 5, 100, 20), 'bottom', 33],
    ['bottom', box(400, 780, 100, 20), 'top', 742],
    ['top', box(400, 300, 100, 20), 'top', 262],
  ] as const)('a %s tooltip flips when it would leave the window', (placement, anchor, side, top) => {
    const p = computeTooltipPosition(anchor, { width: 120, height: 30 }, viewport, placement);
    expect(p).toMatchObject({ placement: side, top, left: 390 });
  });

  it('keeps a tooltip 8 px inside the window horizontally', () => {
    expect(computeTooltipPosition(box(0, 300, 20, 20), { width: 120, height: 30 }, viewport, 'top').left).toBe(8);
    expect(computeTooltipPosition(box(990, 300, 10, 20), { width: 120, height: 30 }, viewport, 'bottom').left).toBe(872);
  });
});
