import { isDelimiter, isWhite, skipSpace, skipValue } from './pdfSyntax';

// Splits a content stream (as Latin-1 text) into operations: the operand texts and the operator.
// Inline images are kept whole as one "BI" operation.

export interface ContentOp {
  operands: string[];
  op: string;
  start: number;
  end: number;
}

export function tokenizeContent(src: string): ContentOp[] {
  const ops: ContentOp[] = [];
  let operands: string[] = [];
  let opStart = -1;
  let i = 0;
  while (i < src.length) {
    i = skipSpace(src, i);
    if (i >= src.length) break;
    if (opStart < 0) opStart = i;
    const c = src.charCodeAt(i);
    const isOperand =
      c === 0x28 || c === 0x3c || c === 0x5b || c === 0x2f || c === 0x2b || c === 0x2d || c === 0x2e || (c >= 0x30 && c <= 0x39);
    if (isOperand) {
      // A number token must not swallow a following reference-like pattern: content has no references.
      let end: number;
      if (c === 0x2f || c === 0x2b || c === 0x2d || c === 0x2e || (c >= 0x30 && c <= 0x39)) {
        end = i + 1;
        while (end < src.length && !isWhite(src.charCodeAt(end)) && !isDelimiter(src.charCodeAt(end))) end += 1;
      } else end = Math.max(i + 1, skipValue(src, i));
      operands.push(src.slice(i, end));
      i = end;
      continue;
    }
    if (c === 0x5d || c === 0x3e || c === 0x29 || c === 0x7b || c === 0x7d) {
      i += 1;
      continue;
    }
    let end = i + 1;
    while (end < src.length && !isWhite(src.charCodeAt(end)) && !isDelimiter(src.charCodeAt(end))) end += 1;
    const op = src.slice(i, end);
    if (op === 'BI') {
      // Inline image: its data runs from "ID" to an "EI" standing alone.
      const id = src.indexOf('ID', end);
      let ei = id < 0 ? -1 : src.indexOf('EI', id + 3);
      while (ei >= 0 && !(isWhite(src.charCodeAt(ei - 1)) && (ei + 2 >= src.length || isWhite(src.charCodeAt(ei + 2)) || isDelimiter(src.charCodeAt(ei + 2))))) {
        ei = src.indexOf('EI', ei + 2);
      }
      end = ei < 0 ? src.length : ei + 2;
    }
    ops.push({ operands, op, start: opStart, end });
    operands = [];
    opStart = -1;
    i = end;
  }
  return ops;
}
