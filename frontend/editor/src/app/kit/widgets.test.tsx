import { MantineProvider } from '@mantine/core';
import { fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState, type ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ActionIcon, Button } from './Button';
import { Chip, SegmentedControl } from './choice';
import { ProgressBar } from './feedback';
import { FORM_FIELD_CHILD_ERROR, FormField } from './FormField';
import { Avatar, initialsOf } from './identity';
import { Icon } from './icons/Icon';
import { iconNames } from './icons/registry';
import { Checkbox, TextInput } from './inputs';
import { useWheelZoom } from './useWheelZoom';

const renderKit = (ui: ReactElement) => render(<MantineProvider forceColorScheme="light">{ui}</MantineProvider>);

describe('Icon', () => {
  it('holds 411 glyphs: 342 line icons, 33 product glyphs and 36 brand marks', () => {
    expect([iconNames('line').length, iconNames('glyph').length, iconNames('brand').length]).toEqual([342, 33, 36]);
    expect(iconNames()).toHaveLength(411);
  });

  it('draws the dashed circle for an unknown name and exposes the name', () => {
    const { container } = render(<Icon name="no-such-icon" />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-missing-icon')).toBe('no-such-icon');
    expect(svg.getAttribute('class')).toContain('tabler-icon-circle-dashed');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
  });

  it('labels titled icons and keeps brand colours unless colorless', () => {
    render(<Icon name="file-pdf" title="PDF file" />);
    expect(screen.getByRole('img', { name: 'PDF file' }).getAttribute('data-missing-icon')).toBeNull();
    const { container } = render(
      <>
        <Icon name="microsoft" />
        <Icon name="microsoft" colorless />
      </>,
    );
    const [own, plain] = [...container.querySelectorAll('svg')];
    expect(own.getAttribute('fill')).toBeNull();
    expect(own.getAttribute('stroke')).toBeNull();
    expect(own.getAttribute('class')).not.toContain('icon-colorless');
    expect(plain.getAttribute('class')).toContain('icon-colorless');
  });
});

describe('Button', () => {
  it.each([
    [{ text: 'Save' }, 'kra-btn kra-acc-default kra-btn--primary kra-btn--wrap', '30px'],
    [{ text: 'Go', variant: 'secondary', accent: 'danger', size: 'xl', fat: true }, 'kra-btn kra-acc-danger kra-btn--secondary kra-btn--fat kra-btn--wrap', '2.75rem'],
    [{ leftSection: <Icon name="plus" />, 'aria-label': 'Add', shape: 'circle', hover: false, size: 'lg' }, 'kra-btn kra-acc-default kra-btn--primary kra-btn--icon kra-btn--circle kra-btn--wrap kra-btn--no-hover', '42px'],
    [{ leftSection: <Icon name="plus" />, text: 'Add', fullWidth: true, overflow: 'nowrap', size: 'md' }, 'kra-btn kra-acc-default kra-btn--primary kra-btn--full', '36px'],
  ] as const)('%o has the right classes and height', (props, classes, height) => {
    renderKit(<Button {...(props as object)} />);
    const button = screen.getByRole('button');
    expect(button.className).toBe(classes);
    expect(button.style.getPropertyValue('--kra-btn-h')).toBe(height);
  });

  it('names a text-less loading button "Loading..." and spreads sections apart', () => {
    renderKit(
      <>
        <Button loading />
        <Button loading aria-label="Upload" />
        <Button text="Both" leftSection={<span>L</span>} rightSection={<span>R</span>} />
        <ActionIcon loading />
      </>,
    );
    const [plain, named, both, icon] = screen.getAllByRole('button');
    expect(plain.getAttribute('aria-label')).toBe('Loading...');
    expect(plain.className).toContain('kra-btn--icon');
    expect(plain.hasAttribute('disabled')).toBe(true);
    expect(named.getAttribute('aria-label')).toBe('Upload');
    expect(both.getAttribute('data-justify')).toBe('between');
    expect(icon.className).toBe('kra-ai kra-acc-default kra-ai--tertiary kra-ai--md is-loading');
    expect(icon.getAttribute('aria-label')).toBe('Loading...');
  });

  it('renders as a link when asked', () => {
    renderKit(<Button as="a" href="/docs" text="Manual" variant="quiet" />);
    expect(screen.getByRole('link', { name: 'Manual' }).className).toContain('kra-btn--quiet');
  });
});

describe('FormField', () => {
  it('wires label, help line and invalid state into its one control', () => {
    render(
      <FormField label="Password" helperText="At least 8 characters" error="Too short" required>
        <TextInput type="password" />
      </FormField>,
    );
    const input = screen.getByLabelText(/Password/);
    const help = screen.getByText('Too short');
    expect(help.id).toBe(`${input.id}-help`);
    expect(input.getAttribute('aria-describedby')).toBe(help.id);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    expect(input.closest('.kra-input')?.className).toContain('kra-input--invalid');
    expect(input.closest('.kra-field')?.className).toBe('kra-field kra-field--error');
    expect(screen.getByText('*')).toBeTruthy();
  });

  it('keeps a control id of its own and leaves a field without help undescribed', () => {
    render(
      <FormField label="Title">
        <input id="doc-title" />
      </FormField>,
    );
    const input = screen.getByLabelText('Title');
    expect(input.id).toBe('doc-title');
    expect(input.hasAttribute('aria-describedby')).toBe(false);
    expect(input.hasAttribute('aria-invalid')).toBe(false);
  });

  it.each([
    ['no child', null],
    ['two controls', [<input key="a" />, <input key="b" />]],
    ['plain text', 'text'],
  ])('fails with %s', (_, children) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<FormField label="X">{children as never}</FormField>)).toThrow(FORM_FIELD_CHILD_ERROR);
  });
});

describe('small widgets', () => {
  it.each([
    ['ada mary lovelace', 'AL'],
    ['grace', 'G'],
    ['   ', '?'],
    [null, '?'],
    ['émile  zola', 'ÉZ'],
  ])('initials of %j are %s', (name, expected) => {
    expect(initialsOf(name)).toBe(expected);
  });

  it('falls back to initials when the picture fails and is a button when clickable', () => {
    const onClick = vi.fn();
    render(<Avatar src="/missing.png" name="Ada Lovelace" onClick={onClick} />);
    const button = screen.getByRole('button', { name: 'Ada Lovelace' });
    fireEvent.error(button.querySelector('img')!);
    expect(button.textContent).toBe('AL');
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledOnce();
  });

  it.each([
    [0.5, true, 'accent', '50'],
    [0.85, true, 'warning', '85'],
    [0.97, true, 'danger', '97'],
    [0.97, false, 'accent', '97'],
    [1.7, false, 'accent', '100'],
    [-1, true, 'accent', '0'],
  ])('progress %s (thresholded %s) is %s at %s percent', (value, thresholded, level, now) => {
    render(<ProgressBar value={value} thresholded={thresholded} label="Storage" />);
    const bar = screen.getByRole('progressbar', { name: 'Storage' });
    expect([bar.getAttribute('data-level'), bar.getAttribute('aria-valuenow')]).toEqual([level, now]);
  });

  it('acts on Enter and Space on a clickable chip, and its remove button does not click it', () => {
    const onClick = vi.fn();
    const onRemove = vi.fn();
    render(<Chip label="report.pdf" onClick={onClick} onRemove={onRemove} />);
    const chip = screen.getByRole('button', { name: /report\.pdf/ });
    fireEvent.keyDown(chip, { key: 'Enter' });
    fireEvent.keyDown(chip, { key: ' ' });
    fireEvent.keyDown(chip, { key: 'a' });
    expect(onClick).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(onRemove).toHaveBeenCalledOnce();
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it('moves a segmented choice with the arrow keys, skipping disabled options', () => {
    function Seg() {
      const [value, setValue] = useState('a');
      return (
        <SegmentedControl
          aria-label="View"
          value={value}
          onChange={setValue}
          options={[
            { label: 'A', value: 'a' },
            { label: 'B', value: 'b', disabled: true },
            { label: 'C', value: 'c' },
          ]}
        />
      );
    }
    render(<Seg />);
    const group = screen.getByRole('radiogroup', { name: 'View' });
    fireEvent.keyDown(group, { key: 'ArrowRight' });
    expect(screen.getByRole('radio', { name: 'C' }).getAttribute('aria-checked')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: 'C' }));
    fireEvent.keyDown(group, { key: 'ArrowRight' });
    expect(screen.getByRole('radio', { name: 'A' }).getAttribute('aria-checked')).toBe('true');
  });

  it('shows a mixed checkbox as indeterminate', () => {
    render(<Checkbox label="All pages" indeterminate readOnly />);
    const box = screen.getByRole('checkbox', { name: 'All pages' }) as HTMLInputElement;
    expect(box.indeterminate).toBe(true);
    expect(box.closest('.kra-check')?.className).toContain('kra-check--mixed');
  });
});

describe('useWheelZoom', () => {
  it('sums wheel deltas with the modifier held and zooms once per 10', () => {
    const zoomIn = vi.fn();
    const zoomOut = vi.fn();
    function Area() {
      const ref = useRef<HTMLDivElement>(null);
      useWheelZoom(ref, { onZoomIn: zoomIn, onZoomOut: zoomOut });
      return <div ref={ref} data-testid="area" />;
    }
    render(<Area />);
    const area = screen.getByTestId('area');
    const wheel = (deltaY: number, ctrlKey = true) => fireEvent.wheel(area, { deltaY, ctrlKey });
    wheel(-30, false);
    expect(zoomIn).not.toHaveBeenCalled();
    wheel(-4);
    wheel(-4);
    expect(zoomIn).not.toHaveBeenCalled();
    wheel(-4);
    expect(zoomIn).toHaveBeenCalledOnce();
    wheel(6);
    wheel(6);
    expect(zoomOut).toHaveBeenCalledOnce();
    expect(fireEvent.wheel(area, { deltaY: 1, metaKey: true })).toBe(false);
  });
});
