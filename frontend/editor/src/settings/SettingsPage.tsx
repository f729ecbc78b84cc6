/** The settings page. Seam: the settings subsystem replaces this. */
export default function SettingsPage() {
  return <main className="settings-page" data-testid="settings-page" />;
}
