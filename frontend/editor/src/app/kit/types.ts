export type KitAccent = 'default' | 'neutral' | 'danger' | 'success' | 'warning' | 'premium';
export type KitStep = 'none' | 'xs' | 'sm' | 'md' | 'lg' | 'xl';
export type KitSize = 'sm' | 'md' | 'lg' | 'xl';

export const accentClass = (accent: KitAccent = 'default') => `kra-acc-${accent}`;
