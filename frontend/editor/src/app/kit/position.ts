// Placement of floating menus and tooltips; pure so that every branch can be tested.

export interface Box {
  top: number;
  left: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export const MENU_GAP = 4;
export const MENU_MARGIN = 8;
const SIDE_MENU_WIDTH_GUESS = 400;

export interface MenuPosition {
  top?: number;
  bottom?: number;
  left?: number;
  right?: number;
  maxHeight: number;
  /** Where the menu ended up. */
  side: 'right' | 'below' | 'above';
}

const clamp = (value: number, min: number, max: number) => Math.max(min, Math.min(value, Math.max(min, max)));

/**
 * Side placement goes right of the trigger when the menu fits there; otherwise the menu opens below
 * when there is at least as much room below as above, else above. Horizontally it lines up with the
 * trigger's right edge for align "end", else its left edge.
 */
export function computeMenuPosition(
  trigger: Box,
  menu: { width: number; height: number },
  viewport: Viewport,
  options: { placement: 'vertical' | 'side'; align: 'start' | 'end' },
): MenuPosition {
  const width = menu.width || (options.placement === 'side' ? SIDE_MENU_WIDTH_GUESS : 0);
  if (options.placement === 'side' && trigger.right + MENU_GAP + width + MENU_MARGIN <= viewport.width) {
    const maxHeight = viewport.height - 2 * MENU_MARGIN;
    const height = Math.min(menu.height, maxHeight);
    return {
      top: clamp(trigger.top, MENU_MARGIN, viewport.height - MENU_MARGIN - height),
      left: trigger.right + MENU_GAP,
      maxHeight,
      side: 'right',
    };
  }
  const spaceBelow = viewport.height - trigger.bottom;
  const spaceAbove = trigger.top;
  const below = spaceBelow >= spaceAbove;
  const vertical = below
    ? { top: trigger.bottom + MENU_GAP, maxHeight: spaceBelow - MENU_GAP, side: 'below' as const }
    : { bottom: viewport.height - trigger.top + MENU_GAP, maxHeight: spaceAbove - MENU_GAP, side: 'above' as const };
  if (options.placement === 'side') {
    const left = options.align === 'end' ? trigger.right - width : trigger.left;
    return { ...vertical, left: clamp(left, MENU_MARGIN, viewport.width - MENU_MARGIN - width) };
  }
  return options.align === 'end'
    ? { ...vertical, right: viewport.width - trigger.right }
    : { ...vertical, left: trigger.left };
}

export const TOOLTIP_OFFSET = 8;
export type TooltipPlacement = 'top' | 'bottom' | 'left' | 'right';

/**
 * A tooltip sits 8 px from its anchor on the chosen side; a top one that would leave the window opens
 * below, a bottom one above; horizontally it stays 8 px inside the window.
 */
export function computeTooltipPosition(
  anchor: Box,
  tip: { width: number; height: number },
  viewport: Viewport,
  placement: TooltipPlacement,
): { top: number; left: number; placement: TooltipPlacement } {
  let side = placement;
  if (side === 'top' && anchor.top - TOOLTIP_OFFSET - tip.height < 0) side = 'bottom';
  else if (side === 'bottom' && anchor.bottom + TOOLTIP_OFFSET + tip.height > viewport.height) side = 'top';
  const centreX = anchor.left + anchor.width / 2 - tip.width / 2;
  const centreY = anchor.top + anchor.height / 2 - tip.height / 2;
  const position =
    side === 'top'
      ? { top: anchor.top - TOOLTIP_OFFSET - tip.height, left: centreX }
      : side === 'bottom'
        ? { top: anchor.bottom + TOOLTIP_OFFSET, left: centreX }
        : side === 'left'
          ? { top: centreY, left: anchor.left - TOOLTIP_OFFSET - tip.width }
          : { top: centreY, left: anchor.right + TOOLTIP_OFFSET };
  return {
    top: position.top,
    left: clamp(position.left, TOOLTIP_OFFSET, viewport.width - TOOLTIP_OFFSET - tip.width),
    placement: side,
  };
}
