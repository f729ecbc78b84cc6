// Structures of a PDF the viewer engine does not expose, read and written with pdf-lib: the layer visibility of the
// default optional-content configuration, and the member files of a portfolio.
import { decodePDFRawStream, PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName, PDFNumber, PDFRawStream, PDFRef, PDFString, type PDFObject } from 'pdf-lib';

async function load(bytes: ArrayBuffer | Uint8Array): Promise<PDFDocument> {
  return PDFDocument.load(bytes, { ignoreEncryption: true, throwOnInvalidObject: false, updateMetadata: false });
}

const text = (value: PDFObject | undefined): string | null =>
  value instanceof PDFString || value instanceof PDFHexString ? value.decodeText() : null;

/**
 * Rewrites the default optional-content configuration so that exactly the groups whose name is hidden start off:
 * /BaseState /OFF, /ON the visible groups, /OFF the hidden ones (each left out when empty), no /AS.
 */
export async function writeLayerVisibility(bytes: ArrayBuffer | Uint8Array, visibleByName: ReadonlyMap<string, boolean>): Promise<Uint8Array> {
  const doc = await load(bytes);
  const ocProperties = doc.catalog.lookupMaybe(PDFName.of('OCProperties'), PDFDict);
  if (!ocProperties) throw new Error('The document has no layers');
  const ocgs = ocProperties.lookupMaybe(PDFName.of('OCGs'), PDFArray);
  const on = doc.context.obj([]) as PDFArray;
  const off = doc.context.obj([]) as PDFArray;
  for (let i = 0; i < (ocgs?.size() ?? 0); i += 1) {
    const ref = ocgs!.get(i);
    const group = doc.context.lookup(ref);
    const name = group instanceof PDFDict ? text(group.lookup(PDFName.of('Name'))) : null;
    const visible = name === null ? true : (visibleByName.get(name) ?? true);
    (visible ? on : off).push(ref);
  }
  let config = ocProperties.lookupMaybe(PDFName.of('D'), PDFDict);
  if (!config) {
    config = doc.context.obj({}) as PDFDict;
    ocProperties.set(PDFName.of('D'), config);
  }
  config.set(PDFName.of('BaseState'), PDFName.of('OFF'));
  if (on.size()) config.set(PDFName.of('ON'), on);
  else config.delete(PDFName.of('ON'));
  if (off.size()) config.set(PDFName.of('OFF'), off);
  else config.delete(PDFName.of('OFF'));
  config.delete(PDFName.of('AS'));
  return doc.save({ useObjectStreams: false });
}

export interface PortfolioMember {
  index: number;
  name: string;
  description: string;
  mimeType: string;
  size: number | null;
  creationDate: Date | null;
  checksum: string;
}

/** A PDF date ("D:" and year, then optional month, day, hour, minute, second), read as UTC. */
export function parsePdfDate(value: string | null | undefined): Date | null {
  const m = /^D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?/.exec(value ?? '');
  if (!m) return null;
  const [year, month = '01', day = '01', hour = '00', minute = '00', second = '00'] = m.slice(1).map((p) => p || undefined) as string[];
  const date = new Date(Date.UTC(Number(year), Number(month) - 1, Number(day), Number(hour), Number(minute), Number(second)));
  return Number.isNaN(date.getTime()) ? null : date;
}

interface FileSpec {
  name: string;
  spec: PDFDict;
}

/** Name/file-spec pairs of the embedded-files name tree, following /Kids to depth 64, each node once. */
function embeddedFileSpecs(doc: PDFDocument): FileSpec[] {
  const names = doc.catalog.lookupMaybe(PDFName.of('Names'), PDFDict);
  const root = names?.lookupMaybe(PDFName.of('EmbeddedFiles'), PDFDict);
  const out: FileSpec[] = [];
  const seen = new Set<PDFDict>();
  const walk = (node: PDFDict | undefined, depth: number) => {
    if (!node || depth > 64 || seen.has(node)) return;
    seen.add(node);
    const pairs = node.lookupMaybe(PDFName.of('Names'), PDFArray);
    for (let i = 0; pairs && i + 1 < pairs.size(); i += 2) {
      const key = text(pairs.lookup(i));
      const spec = pairs.lookup(i + 1);
      if (spec instanceof PDFDict) out.push({ name: key ?? text(spec.lookup(PDFName.of('UF'))) ?? text(spec.lookup(PDFName.of('F'))) ?? '', spec });
    }
    const kids = node.lookupMaybe(PDFName.of('Kids'), PDFArray);
    for (let i = 0; kids && i < kids.size(); i += 1) {
      const kid = kids.lookup(i);
      if (kid instanceof PDFDict) walk(kid, depth + 1);
    }
  };
  walk(root, 0);
  return out;
}

function embeddedStream(doc: PDFDocument, spec: PDFDict): PDFRawStream | null {
  const ef = spec.lookupMaybe(PDFName.of('EF'), PDFDict);
  const entry = ef?.get(PDFName.of('F')) ?? ef?.get(PDFName.of('UF'));
  const stream = entry instanceof PDFRef ? doc.context.lookup(entry) : entry;
  return stream instanceof PDFRawStream ? stream : null;
}

export interface Portfolio {
  members: PortfolioMember[];
  /** The decoded bytes of member `index`. */
  read(index: number): Uint8Array | null;
}

/** The portfolio a PDF is (its catalog has /Collection), with its members sorted by name; null for other PDFs. */
export async function readPortfolio(bytes: ArrayBuffer | Uint8Array): Promise<Portfolio | null> {
  const doc = await load(bytes);
  if (!doc.catalog.has(PDFName.of('Collection'))) return null;
  const specs = embeddedFileSpecs(doc);
  const members = specs.map(({ name, spec }, index): PortfolioMember => {
    const stream = embeddedStream(doc, spec);
    const params = stream?.dict.lookupMaybe(PDFName.of('Params'), PDFDict);
    const subtype = stream?.dict.lookup(PDFName.of('Subtype'));
    const size = params?.lookup(PDFName.of('Size'));
    return {
      index,
      name,
      description: text(spec.lookup(PDFName.of('Desc'))) ?? '',
      mimeType: subtype instanceof PDFName ? subtype.decodeText().replace(/#2F/gi, '/') : '',
      size: size instanceof PDFNumber ? size.asNumber() : null,
      creationDate: parsePdfDate(text(params?.lookup(PDFName.of('CreationDate')))),
      checksum: '',
    };
  });
  members.sort((a, b) => a.name.localeCompare(b.name));
  return {
    members,
    read: (index) => {
      const spec = specs[index];
      const stream = spec && embeddedStream(doc, spec.spec);
      return stream ? decodePDFRawStream(stream).decode() : null;
    },
  };
}
