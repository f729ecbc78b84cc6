export interface PackageLicense {
  moduleName?: string;
  moduleVersion?: string;
  moduleUrl?: string;
  moduleLicense?: string;
  moduleLicenseUrl?: string;
}

/** Packages sorted by module name (those without one last). */
export const sortPackages = (packages: readonly PackageLicense[]) =>
  [...packages].sort((a, b) => (a.moduleName ?? '\uffff').localeCompare(b.moduleName ?? '\uffff'));

export const LEGAL_LINKS = ['privacyPolicy', 'termsAndConditions', 'accessibilityStatement', 'cookiePolicy', 'impressum'] as const;

/** The legal links to show: each address from the configuration, else from the footer information; blank ones hidden. */
export function legalLinks(
  config: Record<string, unknown> | null | undefined,
  footer: Record<string, unknown> | null | undefined,
): Array<{ key: (typeof LEGAL_LINKS)[number]; url: string }> {
  return LEGAL_LINKS.flatMap((key) => {
    const pick = (source: Record<string, unknown> | null | undefined) => {
      const value = source?.[key];
      return typeof value === 'string' && value.trim() ? value.trim() : null;
    };
    const url = pick(config) ?? pick(footer);
    return url ? [{ key, url }] : [];
  });
}
