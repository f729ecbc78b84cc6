/** The phone signature page. Seam: the phone pages replace this. */
export default function MobileSignPage() {
  return <main className="mobile-page" data-testid="mobile-sign-page" />;
}
