// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  applyVisibility,
  bookmarkTree,
  canEditComment,
  commentThreads,
  commentTypeOf,
  countsAsComment,
  fetchWithRetries,
  filterBookmarks,
  layerTree,
  outlineWithAdded,
  panelRightOffsets,
  parentIds,
  replyId,
  shownAuthor,
  threadMatches,
  thumbnailRenderOrder,
  visibilityByName,
  type AnnotationInfo,
  type OutlineItem,
} from './panelsModel';

describe('panel stacking and thumbnails', () => {
  it('each open panel stands 15 rem further left for every open panel to its right', () => {
    expect(panelRightOffsets({ thumbnails: true, bookmarks: true, attachments: true })).toEqual({ thumbnails: 0, bookmarks: 15, attachments: 30 });
    expect(panelRightOffsets({ bookmarks: true, comments: true })).toEqual({ bookmarks: 0, comments: 15 });
    expect(panelRightOffsets({})).toEqual({});
  });

  it('renders the current page first, then its neighbours within 3, then the rest', () => {
    const order = thumbnailRenderOrder(40, 19);
    expect(order.slice(0, 7)).toEqual([19, 16, 17, 18, 20, 21, 22]);
    expect(order.slice(7, 10)).toEqual([0, 1, 2]);
    expect(new Set(order).size).toBe(40);
    expect(thumbnailRenderOrder(3, 0)).toEqual([0, 1, 2]);
    expect(thumbnailRenderOrder(0, 0)).toEqual([]);
  });
});

describe('bookmarks', () => {
  const outline: OutlineItem[] = [
    { title: 'Intro', target: { type: 'destination', destination: { pageIndex: 0 } } },
    {
      title: 'Part Two',
      target: { type: 'action', action: { type: 1, destination: { pageIndex: 4 } } },
      children: [
        { title: 'Website', target: { type: 'action', action: { type: 3, uri: 'https://example.org' } } },
        { title: 'Local tool', target: { type: 'action', action: { type: 4, path: '/usr/bin/tool' } } },
        { title: 'Appendix', target: { type: 'action', action: { type: 2, destination: { pageIndex: 9 } } } },
      ],
    },
  ];

  it('gives each node its id, page and link', () => {
    const tree = bookmarkTree(outline);
    expect(tree.map((n) => [n.id, n.page])).toEqual([['root-0', 1], ['root-1', 5]]);
    expect(tree[1].children.map((n) => [n.id, n.title, n.page, n.link])).toEqual([
      ['root-1-0', 'Website', null, 'https://example.org'],
      ['root-1-1', 'Local tool', null, '/usr/bin/tool'],
      ['root-1-2', 'Appendix', 10, null],
    ]);
    expect(parentIds(tree)).toEqual(['root-1']);
  });

  it('search keeps matches and the parents leading to them', () => {
    const tree = bookmarkTree(outline);
    expect(filterBookmarks(tree, 'APPENDIX').map((n) => [n.title, n.children.map((c) => c.title)])).toEqual([['Part Two', ['Appendix']]]);
    expect(filterBookmarks(tree, 'nothing')).toEqual([]);
    expect(filterBookmarks(tree, '  ')).toHaveLength(2);
  });

  it('a new bookmark goes at the end of the flattened outline', () => {
    const added = { title: 'New', pageNumber: 3, children: [] };
    const flat = outlineWithAdded(bookmarkTree(outline.slice(0, 1)), added);
    expect(flat).toEqual([{ title: 'Intro', pageNumber: 1, children: [] }, added]);
  });

  it('retries while the document is not open yet, answers an empty list after the last try, and passes other failures on', async () => {
    const sleep = vi.fn(async () => undefined);
    const answers = [null, Promise.reject(new Error('Document is not open')), ['a']];
    let call = 0;
    await expect(fetchWithRetries(async () => answers[call++] as never, { sleep })).resolves.toEqual(['a']);
    expect(sleep).toHaveBeenCalledTimes(2);
    await expect(fetchWithRetries(async () => null, { tries: 30, sleep })).resolves.toEqual([]);
    await expect(fetchWithRetries(async () => { throw new Error('broken outline'); }, { sleep })).rejects.toThrow('broken outline');
  });
});

describe('layers', () => {
  const groups = [
    { id: 'a', name: 'Notes', visible: true },
    { id: 'b', name: 'Notes', visible: true },
    { id: 'c', name: 'Plan', visible: false },
  ];

  it('follows the configured order with named sub-orders as groups, each layer once; else a flat list', () => {
    const tree = layerTree(groups, ['c', { name: 'Annotations', order: ['a', 'b', 'a'] }, { name: null, order: ['b'] }]);
    expect(tree.map((n) => [n.id, n.visible, n.children?.map((c) => c.id)])).toEqual([
      ['c', false, undefined],
      ['group-Annotations', true, ['a', 'b']],
    ]);
    expect(layerTree(groups, null).map((n) => n.id)).toEqual(['a', 'b', 'c']);
  });

  it('a group node is visible only while all its layers are', () => {
    const tree = layerTree(groups, [{ name: 'Annotations', order: ['a', 'b'] }]);
    expect(applyVisibility(tree, { a: false })[0].visible).toBe(false);
    expect(applyVisibility(tree, {})[0].visible).toBe(true);
  });

  it('hiding one of two layers with the same name hides the name', () => {
    expect(Object.fromEntries(visibilityByName(groups, { a: false }))).toEqual({ Notes: false, Plan: false });
    expect(Object.fromEntries(visibilityByName(groups, { c: true }))).toEqual({ Notes: true, Plan: true });
  });
});

describe('comments', () => {
  const a = (id: string, fields: Partial<AnnotationInfo>): AnnotationInfo => ({
    id, pageIndex: 0, subtype: 'TEXT', contents: '', author: '', inReplyTo: null, toolId: null, isComment: false, modified: null, ...fields,
  });

  it.each<[string, Partial<AnnotationInfo>, boolean]>([
    ['a note without a tool', { subtype: 'TEXT' }, true],
    ['a caret without a tool', { subtype: 'CARET' }, true],
    ['a highlight made by the comment tool', { subtype: 'HIGHLIGHT', toolId: 'textComment' }, true],
    ['a shape marked as a comment', { subtype: 'SQUARE', isComment: true }, true],
    ['a bare shape', { subtype: 'SQUARE' }, false],
    ['a shape with text', { subtype: 'SQUARE', contents: 'Too wide' }, true],
    ['a note made by another tool, without text', { subtype: 'TEXT', toolId: 'signature' }, false],
    ['a reply', { inReplyTo: 'x' }, false],
    ['a link with text', { subtype: 'LINK', contents: 'x' }, false],
  ])('%s counts as a comment: %s', (_name, fields, expected) => expect(countsAsComment(a('x', fields))).toBe(expected));

  it('groups comments by page with their replies', () => {
    const pages = commentThreads([
      a('note', { contents: 'Check this', author: 'Ada' }),
      a('reply', { contents: 'Done', author: 'Bob', inReplyTo: 'note' }),
      a('square', { subtype: 'SQUARE', contents: 'Too wide', pageIndex: 2 }),
      a('caret', { subtype: 'CARET', pageIndex: 2 }),
    ]);
    expect([...pages.keys()]).toEqual([0, 2]);
    expect(pages.get(0)!.map((t) => [t.comment.id, t.replies.map((r) => r.id)])).toEqual([['note', ['reply']]]);
    expect(pages.get(2)!.map((t) => t.comment.id)).toEqual(['square', 'caret']);
    const [thread] = pages.get(0)!;
    expect(['done', 'ADA', 'bob', 'zzz'].map((q) => threadMatches(thread, q))).toEqual([true, true, true, false]);
  });

  it.each([
    ['Digital Signature', 'Ada Lovelace', 'Ada Lovelace', true],
    ['Guest', 'Ada Lovelace', 'Ada Lovelace', true],
    ['', null, 'Guest', true],
    ['Guest', null, 'Guest', true],
    ['Bob', 'Ada Lovelace', 'Bob', false],
  ])('author %j with user %j is shown as %j; editable: %s', (author, user, shown, editable) => {
    expect(shownAuthor(author, user)).toBe(shown);
    expect(canEditComment(author, user)).toBe(editable);
  });

  it('makes reply ids of the time and seven base-36 characters', () => {
    expect(replyId(1700000000000, () => 0.5)).toBe('reply-1700000000000-iiiiiii');
    expect(replyId()).toMatch(/^reply-\d+-[0-9a-z]{7}$/);
  });
});

describe('comment kinds', () => {
  const english = (_key: string, fallback: string) => fallback;
  it.each<[string | null, string, string, string]>([
    ['textComment', 'HIGHLIGHT', 'message', 'Comment'],
    ['insertText', 'CARET', 'text-size', 'Insert Text'],
    ['replaceText', 'STRIKEOUT', 'replace-text', 'Replace Text'],
    ['inkHighlighter', 'INK', 'brush', 'Freehand Highlighter'],
    [null, 'INK', 'pencil', 'Pen'],
    [null, 'HIGHLIGHT', 'highlight', 'Highlight'],
    [null, 'SQUIGGLY', 'line-dashed', 'Squiggly'],
    [null, 'SQUARE', 'square', 'Square'],
    [null, 'FREETEXT', 'typography', 'Text box'],
    [null, 'TEXT', 'note', 'Note'],
    [null, 'STAMP', 'photo', 'Add Image'],
    ['someOtherTool', 'UNKNOWN', 'message', 'Comment'],
  ])('tool %s on a %s shows %s "%s"', (toolId, subtype, icon, label) => {
    const kind = commentTypeOf({ toolId, subtype });
    expect([kind.icon, kind.label(english)]).toEqual([icon, label]);
  });
});
