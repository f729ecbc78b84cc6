import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { UnsavedChangesProvider, useUnsavedChanges, type UnsavedChangesValue } from './UnsavedChanges';

function mount() {
  const seen: { current: UnsavedChangesValue | null } = { current: null };
  function Probe() {
    seen.current = useUnsavedChanges();
    return null;
  }
  render(
    <UnsavedChangesProvider>
      <Probe />
    </UnsavedChangesProvider>,
  );
  return () => seen.current!;
}

describe('unsaved changes on the settings page', () => {
  it('is only offered inside its provider', () => {
    expect(() => renderHook(() => useUnsavedChanges())).toThrow('useUnsavedChanges must be used within an UnsavedChangesProvider');
  });

  it('lets the user go on at once while nothing is unsaved', async () => {
    const value = mount();
    await expect(value().confirmIfDirty()).resolves.toBe(true);
    expect(screen.queryByText('Unsaved Changes')).toBeNull();
  });

  it.each([
    ['Keep Editing', false, true],
    ['Discard Changes', true, false],
  ])('asks while dirty; "%s" answers %s and leaves the flag %s', async (button, goesOn, stillDirty) => {
    const value = mount();
    act(() => value().setIsDirty(true));
    let answer: Promise<boolean> | undefined;
    act(() => {
      answer = value().confirmIfDirty();
    });
    expect(await screen.findByText('You have unsaved changes. Do you want to discard them?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await expect(answer).resolves.toBe(goesOn);
    expect(value().isDirty).toBe(stillDirty);
  });
});
