// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { initialsFit, libraryView, placementType, saveRequestFor, shareCopy, storedForm, uniqueLabel } from './walletModel';
import type { SavedSignature } from '../storage/signatureStorage';

describe('signature wallet', () => {
  it.each([
    ['My signature', ['my signature'], 'My signature 2'],
    ['My signature', ['My signature', 'my signature 2'], 'My signature 3'],
    ['Initials', ['Typed signature'], 'Initials'],
  ])('a new %j beside %j is labelled %j', (name, labels, expected) => expect(uniqueLabel(name, labels)).toBe(expected));

  it.each([
    ['personal', 8, 10, true],
    ['personal', 9, 10, false],
    ['shared', 10, 10, true],
  ] as const)('initials with scope %s, %i of %i used: %s', (scope, count, max, expected) => expect(initialsFit(scope, count, max)).toBe(expected));

  it('a typed signature is placed as its image and stored with its text', () => {
    expect(placementType({ key: 'k', label: 'l', dataUrl: 'd', type: 'text' })).toBe('image');
    expect(placementType({ key: 'k', label: 'l', dataUrl: 'd', type: 'canvas' })).toBe('canvas');
    const text = { signerName: 'Ada', fontFamily: 'Caveat', fontSize: 120, textColor: '#111111' };
    expect(storedForm({ source: 'type', type: 'text', dataUrl: 'd', text })).toEqual({ type: 'text', dataUrl: 'd', ...text });
    expect(storedForm({ source: 'upload', type: 'image', dataUrl: 'd' })).toEqual({ type: 'image', dataUrl: 'd' });
  });

  it('own signatures list the default first; shared ones apart', () => {
    const s = (id: string, scope: SavedSignature['scope']) => ({ id, scope, label: id }) as SavedSignature;
    const view = libraryView([s('a', 'localStorage'), s('b', 'shared'), s('c', 'personal')], 'c');
    expect(view.mine.map((x) => x.id)).toEqual(['c', 'a']);
    expect(view.shared.map((x) => x.id)).toEqual(['b']);
  });

  // Sharing makes a shared copy first; the personal one goes only then, and a failed removal takes the copy back.
  it.each([
    ['both work', true, true, ['add shared Typed', 'remove p1'], 'c1', ['c1']],
    ['the copy cannot be saved', false, true, ['add shared Typed'], null, ['p1']],
    ['the personal one cannot be removed', true, false, ['add shared Typed', 'remove p1', 'remove c1'], null, ['p1']],
  ] as const)('share when %s', async (_name, addWorks, removeWorks, steps, result, left) => {
    const personal = { id: 'p1', type: 'text', dataUrl: 'data:image/png;base64,AA==', signerName: 'Ada', fontFamily: 'Caveat', label: 'Typed', scope: 'personal' } as SavedSignature;
    const kept = new Map([[personal.id, personal]]);
    const log: string[] = [];
    const copy = await shareCopy(
      {
        addSignature: async (content, label, scope) => {
          log.push(`add ${scope} ${label}`);
          expect(content).toMatchObject({ type: 'text', signerName: 'Ada', fontFamily: 'Caveat', dataUrl: personal.dataUrl });
          if (!addWorks) return { success: false };
          const signature = { ...personal, ...content, id: 'c1', label, scope } as SavedSignature;
          kept.set('c1', signature);
          return { success: true, signature };
        },
        removeSignature: async (id) => {
          log.push(`remove ${id}`);
          if (id === 'p1' && !removeWorks) return false;
          return kept.delete(id);
        },
      },
      personal,
    );
    expect([log, copy?.id ?? null, [...kept.keys()]]).toEqual([steps, result, left]);
  });

  // Who may save what from the create dialog: sharing is the way past a full library, and only when allowed.
  it.each([
    [{ save: false, isFull: false, canShare: true, who: 'shared' }, null],
    [{ save: true, isFull: false, canShare: false, who: 'shared' }, 'personal'],
    [{ save: true, isFull: true, canShare: false, who: 'shared' }, null],
    [{ save: true, isFull: true, canShare: true, who: 'personal' }, null],
    [{ save: true, isFull: true, canShare: true, who: 'shared' }, 'shared'],
    [{ save: true, isFull: false, canShare: true, who: 'personal' }, 'personal'],
  ] as const)('save request for %j has scope %s', (input, scope) => {
    const request = saveRequestFor({ ...input, label: '  ', defaultLabel: 'My signature', makeDefault: true });
    expect(request && request.scope).toBe(scope);
    if (request) expect(request).toMatchObject({ label: 'My signature', makeDefault: true });
  });
});
