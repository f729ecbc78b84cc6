import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dismissToast, showToast, updateToastProgress } from './index';
import { resetToastBridgeForTests } from './toastBridge';
import { ToastProvider, useToast } from './ToastProvider';
import { ToastRenderer } from './ToastRenderer';

function Toasts() {
  return (
    <ToastProvider>
      <ToastRenderer />
    </ToastProvider>
  );
}

beforeEach(() => resetToastBridgeForTests());
afterEach(() => vi.useRealTimers());

describe('toasts on screen', () => {
  it('shows calls made before the provider mounted, in order, once it mounts', () => {
    expect(showToast({ id: 'early', title: 'First', isPersistentPopup: true })).toBe('');
    updateToastProgress('early', 1, 'percent');
    showToast({ title: 'Second' });
    render(<Toasts />);
    const items = screen.getAllByRole('status');
    expect(items.map((el) => el.querySelector('.toast-title')?.textContent)).toEqual(['First', 'Second']);
    expect((items[0].querySelector('.toast-progress-bar') as HTMLElement).style.width).toBe('1%');
    act(() => dismissToast('early'));
    expect(screen.getAllByRole('status')).toHaveLength(1);
  });

  it('draws the count badge, the type classes and one container per location', () => {
    render(<Toasts />);
    act(() => {
      showToast({ alertType: 'error', title: 'Oops', body: 'Try again' });
      showToast({ alertType: 'error', title: 'Oops', body: 'Try again' });
      showToast({ alertType: 'success', title: 'Saved', location: 'top-left' });
    });
    const error = screen.getByText('Oops').closest('.toast-item') as HTMLElement;
    expect(error.className).toBe('toast-item toast-item--error');
    expect(error.querySelector('.toast-count-badge')?.textContent).toBe('2');
    expect(error.querySelector('.toast-body')?.textContent).toBe('Try again');
    expect(document.querySelector('.toast-container--top-left')?.textContent).toContain('Saved');
    expect(document.querySelector('.toast-container--bottom-right')?.textContent).toContain('Oops');
  });

  it('folds a success body behind the toggle, which works through the toast:toggle event', () => {
    render(<Toasts />);
    act(() => void showToast({ alertType: 'success', title: 'Merged', body: '3 files' }));
    expect(screen.queryByText('3 files')).toBeNull();
    const toggle = screen.getByRole('button', { name: 'Toggle details' });
    const heard = vi.fn();
    window.addEventListener('toast:toggle', heard);
    fireEvent.click(toggle);
    window.removeEventListener('toast:toggle', heard);
    expect((heard.mock.calls[0][0] as CustomEvent).detail.id).toMatch(/^toast_/);
    expect(screen.getByText('3 files')).toBeTruthy();
    expect(toggle.className).toContain('toast-expand-button--expanded');
  });

  it('shows an action toast open, with its button and without a fold button', () => {
    const undo = vi.fn();
    render(<Toasts />);
    act(() => void showToast({ title: 'Deleted', body: 'file.pdf', buttonText: 'Undo', buttonCallback: undo }));
    expect(screen.queryByRole('button', { name: 'Toggle details' })).toBeNull();
    expect(screen.getByText('file.pdf')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(undo).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText('Deleted')).toBeNull();
  });

  it('removes a toast when its time is up', () => {
    vi.useFakeTimers();
    render(<Toasts />);
    act(() => void showToast({ title: 'Brief', durationMs: 1000 }));
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText('Brief')).toBeNull();
  });

  it('refuses useToast outside the provider', () => {
    function Probe() {
      useToast();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow('useToast must be used within ToastProvider');
  });
});
