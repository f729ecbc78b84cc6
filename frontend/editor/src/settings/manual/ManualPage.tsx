/** The in-app manual. Seam: the manual replaces this. */
export default function ManualPage() {
  return <main className="manual-page" data-testid="manual-page" />;
}
