/** The phone scanner page. Seam: the phone pages replace this. */
export default function MobileScannerPage() {
  return <main className="mobile-page" data-testid="mobile-scanner-page" />;
}
