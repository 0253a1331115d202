// The entry and frame listings as the page reads them from the program's
// template text, and the filter and sort of the entry list.
import test from 'node:test';
import assert from 'node:assert';
import { decodeName, distinguishingFolders, parseEntries, parseFrames, resolveFrame, viewOf, formatSize } from '../pack/app/listing.js';

// What the program writes for ENTRY_TEMPLATE: index, encoded name, size,
// version (empty when not a sprite), mask, offset.
const listing = [
  '0\tsprite%2Fa.img\t100\t2\t0\t20',
  '1\tsound%2Fbeep.WAV\t50\t\t1\t120',
  '2\t%E7%95%8C%E9%9D%A2%2F%3Cb%3E.txt\t7\t\t3\t170',
  '3\tbad%FFname.bin\t0\t\t0\t177',
  '',
].join('\n');

test('entries: names decoded, kinds from the sprite version or the extension, mask bits', () => {
  const entries = parseEntries(listing);
  assert.deepStrictEqual(entries.map((e) => [e.index, e.path, e.folder, e.name, e.kind, e.size, e.shared, e.password]), [
    [0, 'sprite/a.img', 'sprite/', 'a.img', 'img', 100, false, false],
    [1, 'sound/beep.WAV', 'sound/', 'beep.WAV', 'wav', 50, true, false],
    [2, '界面/<b>.txt', '界面/', '<b>.txt', 'other', 7, true, true],
    [3, 'bad\ufffdname.bin', '', 'bad\ufffdname.bin', 'other', 0, false, false],
  ]);
  assert.strictEqual(decodeName('%41%'), 'A%');
  assert.deepStrictEqual(parseEntries(undefined), []);
});

test('frames: links lead to their frame; a link past the end or round in a circle leads nowhere', () => {
  const text = 'F\t0\tA8R8G8B8\t32\t4\t3\t-2\t5\t10\t12\t48\t6\t0\r' + 'L\t1\t0\r' + 'L\t2\t9\r' + 'L\t3\t4\r' + 'L\t4\t3\r';
  const frames = parseFrames(text);
  assert.deepStrictEqual(frames[0], { index: 0, link: -1, isLink: false, colorFormat: 'A8R8G8B8', colorBits: '32',
    width: 4, height: 3, x: -2, y: 5, frameWidth: 10, frameHeight: 12, dataSize: 48, type: 6, texture: 0 });
  assert.deepStrictEqual(frames.slice(1).map((f) => [f.isLink, f.link]), [[true, 0], [true, -1], [true, 4], [true, 3]]);
  assert.strictEqual(resolveFrame(frames, 1), frames[0]);
  assert.strictEqual(resolveFrame(frames, 2), null);
  assert.strictEqual(resolveFrame(frames, 3), null);
});

test('filter words all match anywhere in the path, * and ? as wild cards; sorting keeps the index as tie-break', () => {
  const entries = parseEntries(listing);
  const names = (list) => list.map((e) => e.index);
  const cases = [
    ['', 'index', false, [0, 1, 2, 3]],
    ['SOUND', 'index', false, [1]],
    ['a .img', 'index', false, [0]],
    ['*.t?t', 'index', false, [2]],
    ['(', 'index', false, []],
    ['', 'size', false, [3, 2, 1, 0]],
    ['', 'size', true, [0, 1, 2, 3]],
    ['', 'name', false, [3, 1, 0, 2]],
    ['', 'type', false, [3, 0, 2, 1]],
  ];
  for (const [query, sort, descending, expected] of cases) {
    assert.deepStrictEqual(names(viewOf(entries, query, sort, descending)), expected, `${query} ${sort} ${descending}`);
  }
});

test('sizes in the units a user reads', () => {
  assert.deepStrictEqual([0, 1023, 1024, 1536, 10 * 1024 * 1024, 4294967295].map(formatSize),
    ['0 B', '1,023 B', '1.00 KB', '1.50 KB', '10.0 MB', '4.00 GB']);
});

test('files of the same name are told apart by the fewest last folders that differ', () => {
  const cases = [
    [['/a/x/game.vro', '/b/x/game.vro', '/c/other.vro'], ['a/x', 'b/x', '']],
    [['/x/Game.VRO', '/y/x/game.vro'], ['x', 'y/x']],
    [['/games/one/a.img', '/games/two/a.img', 'C:\\old\\a.img'], ['one', 'two', 'old']],
    [['/only.vro'], ['']],
  ];
  for (const [paths, expected] of cases) assert.deepStrictEqual(distinguishingFolders(paths), expected, paths.join(' '));
});
