import { useEffect, useState, type Ref } from 'react';
import { TextInput } from '../../app/kit';
import type { Rgba } from '../model/types';

// Small pieces the inspector's sections share.

export const hex = (c: Rgba): string => `#${[c.r, c.g, c.b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

export function fromHex(value: string, alpha: number): Rgba | null {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value);
  return m ? { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16), a: alpha } : null;
}

/** A number shown with at most two decimals; NaN (several differing values) as empty. */
export const round = (v: number): string => (Number.isNaN(v) ? '' : String(Math.round(v * 100) / 100));

/** A number field that commits on Enter or when it loses focus; other input is ignored. */
export function NumberField({
  label,
  value,
  onCommit,
  testId,
  disabled,
  hint,
}: {
  label: string;
  value: number;
  onCommit: (v: number) => void;
  testId: string;
  disabled?: boolean;
  hint?: string;
}) {
  const [text, setText] = useState(round(value));
  useEffect(() => setText(round(value)), [value]);
  const commit = () => {
    const next = Number(text.replace(',', '.'));
    if (text.trim() && Number.isFinite(next) && (Number.isNaN(value) || Math.abs(next - value) > 1e-6)) onCommit(next);
    else setText(round(value));
  };
  return (
    <label className="pte-field" title={hint}>
      <span>{label}</span>
      <TextInput
        inputSize="sm"
        inputMode="decimal"
        value={text}
        disabled={disabled}
        data-testid={testId}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
          e.stopPropagation();
        }}
      />
    </label>
  );
}

/** A hidden chooser of one image file, opened through its ref. */
export function ImageFileInput({ inputRef, testId, onFile }: { inputRef: Ref<HTMLInputElement>; testId: string; onFile: (file: File) => void }) {
  return (
    <input
      ref={inputRef}
      type="file"
      accept="image/*"
      hidden
      data-testid={testId}
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = '';
        if (file) onFile(file);
      }}
    />
  );
}
