import { describe, expect, it } from 'vitest';
import { editTocTool, pageFromText, parseBookmarkJson, toWireNodes, tree, type BookmarkNode } from './tocTool';

const titles = (nodes: BookmarkNode[]): unknown[] => nodes.map((n) => (n.children.length ? [n.title, titles(n.children)] : n.title));

describe('bookmark tree', () => {
  it('imports page numbers of 0, text or nothing as page 1 and keeps the nesting', () => {
    const nodes = parseBookmarkJson(JSON.stringify([{ title: 'A', pageNumber: 0, children: [{ title: 'B', pageNumber: '4' }] }, { pageNumber: 7 }]))!;
    expect(toWireNodes(nodes)).toEqual([
      { title: 'A', pageNumber: 1, children: [{ title: 'B', pageNumber: 1, children: [] }] },
      { title: '', pageNumber: 7, children: [] },
    ]);
    expect(new Set(nodes.map((n) => n.id)).size).toBe(2);
    expect(parseBookmarkJson('{"title":"x"}')).toBeNull();
    expect(parseBookmarkJson('not json')).toBeNull();
  });

  it('adds a sibling right after a nested node, a child at the end, and removes a parent with its children', () => {
    let nodes = tree.addTop('One')([]);
    nodes = tree.addTop('Two')(nodes);
    const one = nodes[0].id;
    nodes = tree.addChild(one, 'a')(nodes);
    nodes = tree.addChild(one, 'c')(nodes);
    nodes = tree.addSibling(nodes[0].children[0].id, 'b')(nodes);
    expect(titles(nodes)).toEqual([['One', ['a', 'b', 'c']], 'Two']);
    expect(titles(tree.remove(one)(nodes))).toEqual(['Two']);
    expect(tree.update(nodes[1].id, { pageNumber: 5 })(nodes)[1].pageNumber).toBe(5);
  });

  it.each([
    ['3', 3],
    ['2.7', 2],
    ['0', 1],
    ['-4', 1],
    ['', 1],
    ['x', 1],
  ])('typed page %j becomes %d', (text, page) => expect(pageFromText(text)).toBe(page));

  it('sends the tree in its wire form with the replace flag', () => {
    const bookmarks = tree.addTop('Intro')([]);
    expect(editTocTool.definition.toApiParams({ replaceExisting: false, bookmarks })).toEqual({
      replaceExisting: false,
      bookmarkData: '[{"title":"Intro","pageNumber":1,"children":[]}]',
    });
  });
});
