import { describe, expect, it } from 'vitest';
import { openWorkbenchWithFiles, useSignedInApp } from './harness';
import { darkShareOfPageOne } from './pageImage';
import { pdfFromObjects } from './rawPdf';

/** A one-page A4 PDF whose only dark ink is a square annotation's appearance, not the page content. */
function annotatedPdf(): Buffer {
  const square = '0 0 0 rg 100 100 300 300 re f';
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Annots [5 0 R] >>',
    '<< /Length 0 >>\nstream\n\nendstream',
    '<< /Type /Annot /Subtype /Square /Rect [100 100 400 400] /C [0 0 0] /IC [0 0 0] /F 4 /AP << /N 6 0 R >> >>',
    `<< /Type /XObject /Subtype /Form /BBox [100 100 400 400] /Length ${square.length} >>\nstream\n${square}\nendstream`,
  ]);
}

describe('viewer edits', () => {
  const app = useSignedInApp();

  it('annotations leave the page image while a signing tool edits them, and come back after', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'annotated.pdf', buffer: annotatedPdf() }]);

    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);

    // Signing places its marks as annotations: the rail's Sign item selects it.
    await page.locator('[data-rail-item="sign"]').click();
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toSatisfy((share: number) => share >= 0 && share < 0.01);

    await page.getByTestId('back-to-tools').click();
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);
    expect(errors).toEqual([]);
    await page.close();
  });
});
