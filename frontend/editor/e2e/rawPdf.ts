/** A PDF file written by hand from its objects (numbered from 1, object 1 the catalog), with a correct xref table. */
export function pdfFromObjects(objects: string[]): Buffer {
  let body = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((object, i) => {
    offsets.push(Buffer.byteLength(body));
    body += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = Buffer.byteLength(body);
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
}

/** A one-page A4 PDF with a filled black square, so a drawn page has dark pixels. */
export function squarePdf(mediaBox = '0 0 595 842', pageEntries = ''): Buffer {
  const ops = '0 0 0 rg 100 100 300 300 re f';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [${mediaBox}] /Contents 4 0 R ${pageEntries}>>`,
    `<< /Length ${ops.length} >>\nstream\n${ops}\nendstream`,
  ];
  return pdfFromObjects(objects);
}

const FONT = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';

/** A one-page PDF (US Letter unless told) showing `text` in 24 pt Helvetica with its baseline starting at x, y. */
export function textPagePdf(text: string, x = 72, y = 720, mediaBox = '0 0 612 792'): Buffer {
  const ops = `BT /F1 24 Tf ${x} ${y} Td (${text}) Tj ET`;
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [${mediaBox}] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>`,
    `<< /Length ${ops.length} >>\nstream\n${ops}\nendstream`,
    FONT,
  ]);
}

/** A PDF of A4 pages, each showing "<tag> page <i>" near its top-left corner. */
export function taggedPdf(tag: string, pages: number): Buffer {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '', FONT];
  const kids: string[] = [];
  for (let i = 1; i <= pages; i++) {
    const pageNo = objects.length + 1;
    const text = `BT /F1 24 Tf 72 760 Td (${tag} page ${i}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${pageNo + 1} 0 R >>`);
    objects.push(`<< /Length ${text.length} >>\nstream\n${text}\nendstream`);
    kids.push(`${pageNo} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  return pdfFromObjects(objects);
}
