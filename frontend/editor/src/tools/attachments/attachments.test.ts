import { describe, expect, it, vi } from 'vitest';
import { http, HttpResponse } from 'msw';
import JSZip from 'jszip';
import { ApiError } from '../../services/http/ApiError';
import { useMockedServer } from '../browserTools/mockedServer';
import { attachmentErrorText, extractOneAttachment, saveAttachmentChanges } from './attachmentClient';
import { changesOf, findArchiveEntry, hasChanges, itemsFromList, renameItem, stageFiles, toggleDelete, type AttachmentItem } from './attachmentItems';

const BASE = 'http://127.0.0.1:45680';
vi.mock('../../desktop/backendBootstrap', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  ensureBackend: async () => 'http://127.0.0.1:45680',
}));

const server = useMockedServer('error');

const listed = () =>
  itemsFromList([
    { filename: 'invoice.xml', size: 10, contentType: 'text/xml' },
    { filename: 'photo.png', size: 20, contentType: 'image/png' },
  ]);
const file = (name: string, body = name) => new File([body], name, { type: 'text/plain' });
const kinds = (items: AttachmentItem[]) => items.map((i) => `${i.name}:${i.kind}`);

describe('staging', () => {
  it('lists the PDF\'s attachments as they are, with ids from their names and places', () => {
    expect(listed().map((i) => [i.id, i.kind, i.originalName])).toEqual([
      ['existing-invoice.xml-0', 'existing', 'invoice.xml'],
      ['existing-photo.png-1', 'existing', 'photo.png'],
    ]);
  });

  it.each<[string, string[], string[], string[]]>([
    ['a new name is staged', ['notes.txt'], ['invoice.xml:existing', 'photo.png:existing', 'notes.txt:staged'], []],
    ['a name differing only in case is refused', ['INVOICE.XML'], ['invoice.xml:existing', 'photo.png:existing'], ['duplicateAdd INVOICE.XML']],
    ['two files of one name: the second is refused', ['a.txt', 'A.txt'], ['invoice.xml:existing', 'photo.png:existing', 'a.txt:staged'], ['duplicateAdd A.txt']],
  ])('%s', (_label, names, expected, refusals) => {
    const out = stageFiles(listed(), names.map((n) => file(n)), 1000);
    expect(kinds(out.items)).toEqual(expected);
    expect(out.refused.map((r) => `${r.reason} ${r.name}`)).toEqual(refusals);
  });

  it('a deleted item frees its name for a new file', () => {
    const items = toggleDelete(listed(), 'existing-photo.png-1');
    expect(kinds(stageFiles(items, [file('photo.png')]).items)).toEqual(['invoice.xml:existing', 'photo.png:deleted', 'photo.png:staged']);
  });

  it.each<[string, (items: AttachmentItem[]) => AttachmentItem[], string[], boolean]>([
    ['nothing changed: save is off', (i) => i, ['invoice.xml:existing', 'photo.png:existing'], false],
    ['renamed, trimmed', (i) => renameItem(i, 'existing-invoice.xml-0', '  bill.xml ').items, ['bill.xml:renamed', 'photo.png:existing'], true],
    ['renamed back to its own name is existing again', (i) => renameItem(renameItem(i, 'existing-invoice.xml-0', 'bill.xml').items, 'existing-invoice.xml-0', 'invoice.xml').items, ['invoice.xml:existing', 'photo.png:existing'], false],
    ['a name taken by another item is refused', (i) => {
      const out = renameItem(i, 'existing-invoice.xml-0', 'PHOTO.png');
      expect(out.refused).toEqual({ reason: 'duplicateRename', name: 'PHOTO.png' });
      return out.items;
    }, ['invoice.xml:existing', 'photo.png:existing'], false],
    ['delete then restore gives it back', (i) => toggleDelete(toggleDelete(i, 'existing-photo.png-1'), 'existing-photo.png-1'), ['invoice.xml:existing', 'photo.png:existing'], false],
    ['a renamed item deleted and restored is renamed again', (i) => toggleDelete(toggleDelete(renameItem(i, 'existing-photo.png-1', 'p.png').items, 'existing-photo.png-1'), 'existing-photo.png-1'), ['invoice.xml:existing', 'p.png:renamed'], true],
    ['a staged item is dropped by delete', (i) => { const s = stageFiles(i, [file('n.txt')], 5).items; return toggleDelete(s, s[2].id); }, ['invoice.xml:existing', 'photo.png:existing'], false],
  ])('%s', (_label, change, expected, canSave) => {
    const items = change(listed());
    expect(kinds(items)).toEqual(expected);
    expect(hasChanges(items)).toBe(canSave);
  });

  it('renaming a staged item renames its file; the save sends listed renames and deletions by their first names', () => {
    let items = stageFiles(listed(), [file('draft.txt', 'body')], 7).items;
    items = renameItem(items, items[2].id, 'final.txt').items;
    items = renameItem(items, 'existing-invoice.xml-0', 'bill.xml').items;
    items = toggleDelete(renameItem(items, 'existing-photo.png-1', 'x.png').items, 'existing-photo.png-1');
    const { ops, additions } = changesOf(items);
    expect(ops).toEqual({ renames: [{ oldName: 'invoice.xml', newName: 'bill.xml' }], deletions: ['photo.png'] });
    expect(additions.map((f) => f.name)).toEqual(['final.txt']);
  });
});

describe('archive entries', () => {
  const entries = ['docs/Report%20Final.pdf', 'a\\b\\c.txt', 'x/notes.txt', 'plain.bin'];
  it.each<[string, string | null]>([
    ['plain.bin', 'plain.bin'],
    ['report final.pdf', 'docs/Report%20Final.pdf'],
    ['a/b/c.txt', 'a\\b\\c.txt'],
    ['NOTES.TXT', 'x/notes.txt'],
    ['missing.txt', null],
  ])('%s is found as %s', (name, expected) => expect(findArchiveEntry(entries, name)).toBe(expected));
});

describe('error texts', () => {
  const reply = (status: number, bodyText: string) =>
    new ApiError('failed', 'ERR_BAD_RESPONSE', { method: 'POST', url: '', body: null, suppressErrorToast: true, skipAuthRedirect: false }, {
      status,
      statusText: '',
      headers: new Headers(),
      data: bodyText,
      bodyText,
    });
  it.each<[string, unknown, string]>([
    ['the reply\'s message', reply(400, '{"message":"An attachment named \'a\' already exists","error":"Bad"}'), "An attachment named 'a' already exists"],
    ['its error when there is no message', reply(500, '{"error":"Internal"}'), 'Internal'],
    ['its text', reply(400, 'plain words'), 'plain words'],
    ['the failure\'s message', new Error('offline'), 'offline'],
    ['the step\'s own text', null, 'Failed to save attachment changes.'],
  ])('%s', (_label, error, expected) => expect(attachmentErrorText(error, 'Failed to save attachment changes.')).toBe(expected));
});

describe('saving and extracting against a server', () => {
  it('falls back to one request per change when the batch endpoint is missing', async () => {
    const calls: string[] = [];
    const record = (name: string) =>
      http.post(`${BASE}/api/v1/misc/${name}`, async ({ request }) => {
        const form = await request.formData();
        const input = form.get('fileInput') as File;
        const fields = [...form.entries()].filter(([k]) => k !== 'fileInput').map(([k, v]) => `${k}=${typeof v === 'string' ? v : (v as File).name}`);
        calls.push(`${name}(${await input.text()}) ${fields.join(' ')}`);
        return new HttpResponse(`step${calls.length}`, { headers: { 'content-type': 'application/pdf' } });
      });
    server.use(
      http.post(`${BASE}/api/v1/misc/batch-process-attachments`, () => new HttpResponse('no such endpoint', { status: 404 })),
      record('rename-attachment'),
      record('delete-attachment'),
      record('add-attachments'),
    );
    let items = stageFiles(listed(), [file('new.txt')], 1).items;
    items = renameItem(items, 'existing-invoice.xml-0', 'bill.xml').items;
    items = toggleDelete(items, 'existing-photo.png-1');
    const out = await saveAttachmentChanges(new File(['orig'], 'doc.pdf'), items, false);
    expect(calls).toEqual([
      'rename-attachment(orig) attachmentName=invoice.xml newName=bill.xml',
      'delete-attachment(step1) attachmentName=photo.png',
      'add-attachments(step2) attachments=new.txt',
    ]);
    expect(out.name).toBe('doc.pdf');
    expect(await out.text()).toBe('step3');
  });

  it('sends everything in one batch when the server has it', async () => {
    const seen: string[] = [];
    server.use(
      http.post(`${BASE}/api/v1/misc/batch-process-attachments`, async ({ request }) => {
        const form = await request.formData();
        seen.push(String(form.get('opsJson')), String(form.get('convertToPdfA3b')), ...form.getAll('attachments').map((f) => (f as File).name));
        return new HttpResponse('%PDF saved', { headers: { 'content-type': 'application/pdf' } });
      }),
    );
    const items = toggleDelete(stageFiles(listed(), [file('n.txt')], 1).items, 'existing-invoice.xml-0');
    await saveAttachmentChanges(new File(['orig'], 'doc.pdf'), items, true);
    expect(seen).toEqual(['{"renames":[],"deletions":["invoice.xml"]}', 'true', 'n.txt']);
  });

  it('extracts one attachment from the whole archive when the single endpoint is missing', async () => {
    const zip = new JSZip();
    zip.file('folder/Data%20Sheet.csv', 'a,b\n1,2\n');
    const archive = await zip.generateAsync({ type: 'uint8array' });
    server.use(
      http.post(`${BASE}/api/v1/misc/extract-single-attachment`, () => new HttpResponse(null, { status: 501 })),
      http.post(`${BASE}/api/v1/misc/extract-attachments`, () => new HttpResponse(archive, { headers: { 'content-type': 'application/zip' } })),
    );
    const out = await extractOneAttachment(new File(['pdf'], 'doc.pdf'), 'data sheet.csv');
    expect(await out.text()).toBe('a,b\n1,2\n');
    await expect(extractOneAttachment(new File(['pdf'], 'doc.pdf'), 'other.csv')).rejects.toThrow("Attachment file 'other.csv' not found in archive.");
  });
});
