import { createElement, type CSSProperties } from 'react';
import { cx } from '../cx';
import type { GlyphDrawing } from './glyphTypes';
import { lookupIcon, MISSING_ICON_NAME, type IconEntry } from './registry';

export interface IconProps {
  name: string;
  size?: number | string;
  strokeWidth?: number;
  filled?: boolean;
  /** Brand marks only: draw in the current text colour instead of their own colours. */
  colorless?: boolean;
  /** Makes the icon an image with this label; without it the icon is hidden from assistive technology. */
  title?: string;
  className?: string;
  style?: CSSProperties;
}

function Drawing({ drawing }: { drawing: GlyphDrawing }) {
  return <>{drawing.nodes.map(([tag, attrs], i) => createElement(tag, { key: i, ...attrs }))}</>;
}

export function Icon({ name, size = 24, strokeWidth = 1.75, filled, colorless, title, className, style }: IconProps) {
  const known = lookupIcon(name);
  const entry = (known ?? lookupIcon(MISSING_ICON_NAME)) as IconEntry;
  const a11y = title ? { role: 'img', 'aria-label': title } : { 'aria-hidden': true as const };
  const common = {
    ...a11y,
    width: size,
    height: size,
    style,
    'data-icon': name,
    'data-missing-icon': known ? undefined : name,
    focusable: 'false' as const,
  };
  const classes = (kind: string) =>
    cx('kra-icon', `kra-icon--${kind}`, filled && 'kra-icon--filled', kind === 'brand' && colorless && 'icon-colorless', className);

  if (entry.kind === 'line') {
    const Line = entry.component;
    return (
      <Line
        {...common}
        size={size}
        stroke={strokeWidth}
        fill={filled ? 'currentColor' : 'none'}
        className={classes('line')}
      />
    );
  }
  if (entry.kind === 'glyph') {
    return (
      <svg
        {...common}
        xmlns="http://www.w3.org/2000/svg"
        viewBox={entry.drawing.viewBox ?? '0 0 24 24'}
        fill={filled ? 'currentColor' : 'none'}
        stroke="currentColor"
        strokeWidth={strokeWidth}
        strokeLinecap="round"
        strokeLinejoin="round"
        className={classes('glyph')}
      >
        {title ? <title>{title}</title> : null}
        <Drawing drawing={entry.drawing} />
      </svg>
    );
  }
  // Brand marks keep their own colours: no stroke or fill on the outer element.
  return (
    <svg {...common} xmlns="http://www.w3.org/2000/svg" viewBox={entry.drawing.viewBox ?? '0 0 24 24'} className={classes('brand')}>
      {title ? <title>{title}</title> : null}
      <Drawing drawing={entry.drawing} />
    </svg>
  );
}
