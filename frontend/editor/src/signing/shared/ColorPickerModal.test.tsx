import { fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { ColorPickerButton, ColorPickerModal } from './ColorPickerModal';

function Harness({ withOpacity }: { withOpacity: boolean }) {
  const [colour, setColour] = useState('#123456');
  const [opacity, setOpacity] = useState(60);
  return (
    <>
      <ColorPickerButton label="Ink" value={colour} onChange={setColour} testId="ink" {...(withOpacity ? { opacity, onOpacityChange: setOpacity } : {})} />
      <output data-testid="state">{`${colour} ${opacity}`}</output>
    </>
  );
}

describe('ColorPickerModal', () => {
  it('opens from its button, a swatch or a typed hex colour changes the colour, Done closes it', () => {
    render(<Harness withOpacity={false} />);
    fireEvent.click(screen.getByTestId('ink'));
    const dialog = screen.getByRole('dialog', { name: 'Choose colour' });
    expect(within(dialog).getAllByTestId('color-picker-swatch').map((s) => s.dataset.color)).toEqual(['#000000', '#0066cc', '#cc0000', '#cc6600', '#009900', '#6600cc']);
    expect(within(dialog).queryByTestId('color-picker-opacity')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: '#cc6600' }));
    expect(screen.getByTestId('state').textContent).toBe('#cc6600 60');
    expect(screen.getByTestId('ink').dataset.color).toBe('#cc6600');
    fireEvent.change(within(dialog).getByTestId('color-picker-input'), { target: { value: '#00ff00' } });
    expect(screen.getByTestId('state').textContent).toBe('#00ff00 60');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the opacity from 10 to 100 % with marks at 25, 50, 75 and 100 when asked for', () => {
    render(<Harness withOpacity />);
    fireEvent.click(screen.getByTestId('ink'));
    const slider = screen.getByTestId('color-picker-opacity') as HTMLInputElement;
    expect([slider.min, slider.max, slider.value]).toEqual(['10', '100', '60']);
    const marks = [...document.querySelectorAll(`datalist#${slider.getAttribute('list')} option`)].map((o) => o.getAttribute('value'));
    expect(marks).toEqual(['25', '50', '75', '100']);
    fireEvent.change(slider, { target: { value: '25' } });
    expect(screen.getByTestId('state').textContent).toBe('#123456 25');
  });

  it('marks the chosen swatch whatever the case of the colour given', () => {
    render(<ColorPickerModal open onClose={() => {}} selectedColor="#0066CC" onColorChange={() => {}} />);
    expect(screen.getByRole('button', { name: '#0066cc' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: '#000000' }).getAttribute('aria-pressed')).toBe('false');
  });
});
