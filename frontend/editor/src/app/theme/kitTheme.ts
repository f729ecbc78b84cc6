import { createTheme, type CSSVariablesResolver, type MantineColorsTuple } from '@mantine/core';

const shades = (family: string): MantineColorsTuple =>
  [50, 100, 200, 300, 400, 500, 600, 700, 800, 900].map(
    (step) => `var(--color-${family}-${step})`,
  ) as unknown as MantineColorsTuple;

const primary = shades('primary');

/** The component library's theme: every colour and size points at our own tokens. */
export const createKitTheme = (closeLabel: string) =>
  createTheme({
  primaryColor: 'primary',
  primaryShade: { light: 5, dark: 5 },
  fontFamily: 'var(--font-sans)',
  fontFamilyMonospace: 'var(--font-mono)',
  headings: { fontFamily: 'var(--font-display)' },
  colors: {
    primary,
    blue: primary,
    teal: shades('green'),
    green: shades('green'),
    red: shades('red'),
    yellow: shades('yellow'),
    gray: shades('gray'),
    dark: ['#f4f4f5', '#a1a1aa', '#71717a', '#52525b', '#2a2a2e', '#202023', '#18181b', '#0f0f10', '#070708', '#050506'],
  },
  spacing: { xs: 'var(--space-xs)', sm: 'var(--space-sm)', md: 'var(--space-md)', lg: 'var(--space-lg)', xl: 'var(--space-xl)' },
  radius: { xs: 'var(--radius-xs)', sm: 'var(--radius-sm)', md: 'var(--radius-md)', lg: 'var(--radius-lg)', xl: 'var(--radius-xl)' },
  shadows: { xs: 'var(--shadow-sm)', sm: 'var(--shadow-sm)', md: 'var(--shadow-md)', lg: 'var(--shadow-lg)', xl: 'var(--shadow-lg)' },
  defaultRadius: 'md',
  components: {
    Input: {
      styles: {
        input: { backgroundColor: 'var(--c-input-bg)', borderColor: 'var(--c-border)', color: 'var(--c-text)' },
      },
    },
    Select: {
      styles: { dropdown: { backgroundColor: 'var(--c-surface-raised)', borderColor: 'var(--c-border)' } },
    },
    Tooltip: { styles: { tooltip: { backgroundColor: 'var(--c-text)', color: 'var(--c-bg)' } } },
    Checkbox: { styles: { input: { borderColor: 'var(--c-border-strong)' } } },
    Slider: { styles: { bar: { backgroundColor: 'var(--c-primary)' }, thumb: { borderColor: 'var(--c-primary)' } } },
    Modal: {
      defaultProps: { closeButtonProps: { 'aria-label': closeLabel } },
      styles: {
        content: { backgroundColor: 'var(--c-modal-surface)', color: 'var(--c-text)' },
        header: { backgroundColor: 'var(--c-modal-surface)' },
      },
    },
    Notification: {
      styles: { root: { backgroundColor: 'var(--c-surface-raised)', borderColor: 'var(--c-border)' } },
    },
  },
});

const surfaceVariables = {
  '--mantine-color-body': 'var(--c-bg)',
  '--mantine-color-text': 'var(--c-text)',
  '--mantine-color-dimmed': 'var(--c-text-muted)',
  '--mantine-color-default': 'var(--c-surface-raised)',
  '--mantine-color-default-hover': 'var(--c-hover)',
  '--mantine-color-default-color': 'var(--c-text)',
  '--mantine-color-default-border': 'var(--c-border)',
  '--mantine-color-placeholder': 'var(--c-text-subtle)',
  '--mantine-color-anchor': 'var(--c-accent-text)',
};

/**
 * The library's own surface and text variables resolve to our semantic tokens in both schemes. In the dark scheme the
 * library takes the text of light and subtle buttons from the palette's first shade, which is the darkest of ours
 * there; they take the readable accent text instead.
 */
export const kitCssVariables: CSSVariablesResolver = () => ({
  variables: {},
  light: surfaceVariables,
  dark: {
    ...surfaceVariables,
    '--mantine-color-primary-light-color': 'var(--c-accent-text)',
    '--mantine-color-blue-light-color': 'var(--c-accent-text)',
    '--mantine-primary-color-light-color': 'var(--c-accent-text)',
  },
});
