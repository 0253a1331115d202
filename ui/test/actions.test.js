// The texts the actions hand to the program: option strings, names, lists
// and paths, and how the user's choice answers a worker's question.
import test from 'node:test';
import assert from 'node:assert';
import { extractOptionText, writtenFolder } from '../pack/app/extractActions.js';
import { checkNewName, nameBytes } from '../pack/app/entryNames.js';
import { checkEntryNames, entryNamesFor } from '../pack/app/fileActions.js';
import { frameUrl, renderOptionText } from '../pack/app/frameUrl.js';
import { mergeNote } from '../pack/app/mergeResult.js';
import { cssColour, swapRedBlue } from '../pack/app/paletteEditor.js';
import { SKIP_ALL, answerOf, questionOf, skippingAsker, styleOf } from '../pack/app/questions.js';
import { setLanguage } from '../pack/app/text.js';
import { downloadName, listedName, listedPath, parseListRecord, unpackLines } from '../pack/app/toolActions.js';

test('extraction option strings for each kind of extraction', () => {
  const render = { palette: 2, glow: true, multiply: 0xff8000 };
  const choices = { nameDir: true, keepPaths: false, fullNames: false, imgDir: true, allPalettes: false, keyPoint: true, effects: true };
  assert.strictEqual(extractOptionText('entries', { ...choices, keepPaths: true }), 'VRONAMEDIR&EXTRACTPATH');
  assert.strictEqual(extractOptionText('archive', { ...choices, nameDir: false, fullNames: true }), 'FILENAMEWITHFULLPATH');
  assert.strictEqual(extractOptionText('frames', choices, render), 'VRONAMEDIR&IMGDIR&PALETTEINDEX=2&GLOWLAYER&COLORMULTIPLY=16744448&WITHCOORDS');
  assert.strictEqual(extractOptionText('gif', { ...choices, allPalettes: true, effects: false }, render), 'VRONAMEDIR&IMGDIR&ALLPALETTES');
  assert.deepStrictEqual(renderOptionText({ palette: 0, allPalettes: false, glow: false, multiply: null, keyPoint: false }), []);
});

test('the folder an extraction writes into, as its end message names it', () => {
  const archive = { key: '/games/trunc.ated.vro' };
  const hero = { path: 'sprite/hero.img', name: 'hero.img' };
  const off = { nameDir: false, keepPaths: false, imgDir: false };
  const cases = [
    ['archive', off, [], '/out/'],  // as the user gave it
    ['archive', { ...off, nameDir: true }, [], '/out/trunc.ated'],
    ['entries', { ...off, nameDir: true, keepPaths: true }, [], '/out/trunc.ated'],
    ['frames', { ...off, nameDir: true, imgDir: true }, [hero], '/out/trunc.ated/hero.img'],
    ['gif', { ...off, keepPaths: true, imgDir: true }, [hero], '/out/sprite/hero.img'],
    ['frames', { ...off, nameDir: true, imgDir: true }, [hero, hero], '/out/trunc.ated'],
  ];
  for (const [mode, choices, sprites, expected] of cases) {
    assert.strictEqual(writtenFolder(mode, choices, archive, '/out/', sprites), expected, JSON.stringify([mode, choices]));
  }
});

test('picture addresses name the archive and the entry by position, encoded', () => {
  assert.strictEqual(frameUrl('/games/a b/x#1.vro', 7, 3, { palette: 1, glow: true, multiply: 0x10203, generation: 4 }),
    'client://zan_carvester/file/%2Fgames%2Fa%20b%2Fx%231.vro/%077/3?PALETTEINDEX=1&GLOWLAYER=1&COLORMULTIPLY=66051&g=4');
  assert.strictEqual(frameUrl('k', 0, 0, { grid: { width: 2000, height: 2000, gap: 4 } }),
    'client://zan_carvester/file/k/%070/0?ALLPALETTES=2000,2000,4,4&g=0');
});

test('new entry names: refused with a reason, or accepted', () => {
  const entries = [{ path: 'Sprite/A.img' }, { path: 'b.img' }, { path: 'x_y.img' }];
  const cases = [
    ['sprite/a.img', /exists/],
    // Stored with '_' for each of | : ? , ; as the archive keeps names.
    ['X:y.img', /x_y\.img exists/i],
    ['c.img', null],
    [' c.img', /space/],
    ['', /empty/],
    ['a\tb', /control/],
    // The editors keep a name to 240 bytes, so that a password tag fits behind.
    ['x'.repeat(240), null],
    ['x'.repeat(241), /at most 240 bytes/],
    [`${'界'.repeat(60)}/${'界'.repeat(65)}`, /too long/],
    // Names no extraction can write: a folder, an empty part, a step.
    ['sprite/', /end with \//],
    ['fx\\', /end with \\/],
    ['/c.img', /begin with a/],
    ['sprite//c.img', /two in a row/],
    ['a\\\\b.img', /two in a row/],
    ['./c.img', /“\.”/],
    ['a/../b.img', /“\.\.”/],
    ['../../escape.img', /“\.\.”/],
    ['a\\..\\b.img', /“\.\.”/],
    ['sprite/..c.img', null],
    // A part longer than a file system's 255 bytes (three a character there).
    [`ui/${'界'.repeat(85)}.img`, /255 bytes/],
    [`${'界'.repeat(83)}/a.img`, null],
    ['sprite/c.img.', null],
  ];
  for (const [name, problem] of cases) {
    const answer = checkNewName(name, entries);
    if (problem) assert.match(answer, problem, name);
    else assert.strictEqual(answer, '', name);
  }
  assert.strictEqual(checkNewName('Sprite/A.img', entries, entries[0]), '');
  assert.strictEqual(nameBytes('a界'), 3);
});

test('a new archive: one name per file, each once', () => {
  assert.deepStrictEqual(entryNamesFor(['/x/a.png', 'C:\\y\\b.wav'], '\\sprite/ui/'), ['sprite/ui/a.png', 'sprite/ui/b.wav']);
  assert.strictEqual(checkEntryNames(['a', 'b'], 2), '');
  assert.strictEqual(checkEntryNames(['a'], 2), 'The names do not match the files: one name for 2 files.');
  assert.strictEqual(checkEntryNames(['a', 'b'], 1), 'The names do not match the files: 2 names for one file.');
  assert.match(checkEntryNames(['a', 'A'], 2), /twice/);
  assert.match(checkEntryNames(['a_b', 'a:b'], 2), /a:b occurs twice/);
  assert.match(checkEntryNames(['a', ''], 2), /empty/);
  assert.match(checkEntryNames(['a', 'ui/../b'], 2), /^ui\/\.\.\/b: .*“\.\.”/);
});

test('questions: each button of the message box gives the answer the operation expects', () => {
  const cases = [
    ['ExtractSubFiles', 0x10000001, 4, 2],
    ['ExtractSubFiles', 0x10000001, 5, 1],
    ['ExtractSubFiles', 0x10000001, 3, -1],
    ['ExtractPicture', 0x10000001, 4, 2],
    ['ExtractPicture', 0x10000001, 2, -1],
    ['ReplaceVROFile', 0x10000002, 2, -1],
    // A source of fewer frames: Yes goes on with every such source, No with this one.
    ['MergeImg', 0x10000002, 6, 3],
    ['MergeImg', 0x10000002, 7, 0],
    ['MergeImg', 0x10000002, 2, -1],
    ['ExtractSubFiles', 0x10000001, undefined, -1],
    ['NoSuchOperation', 0x10000003, 4, 2],
    // An entry whose data is missing: Yes skips every such entry, No this one.
    ['ExtractSubFiles', 0x10000002, 6, SKIP_ALL],
    ['ExtractSubFiles', 0x10000002, 7, 1],
    ['ExtractSubFiles', 0x10000002, 2, -1],
    // A picture that cannot be used: Retry tries again, Cancel ends the
    // import with nothing written; no button keeps the frame.
    ['ModifyTextures', 0x10000001, 4, 2],
    ['ModifyTextures', 0x10000001, 2, -1],
    ['ModifyTextures', 0x10000001, 5, -1],
    // A frame that cannot be drawn: Yes skips (leaves out of a GIF) every
    // such frame, No this one, Cancel stops.
    ['ExtractPicture', 0x10000002, 6, SKIP_ALL],
    ['ExtractPicture', 0x10000002, 7, 1],
    ['ExtractPicture', 0x10000002, 2, -1],
    ['ExtractGIF', 0x10000002, 6, SKIP_ALL],
    ['ExtractGIF', 0x10000002, 7, 1],
    ['ExtractGIF', 0x10000002, 2, -1],
  ];
  for (const [operation, status, button, answer] of cases) {
    assert.strictEqual(answerOf(questionOf(operation, status).choices, button), answer, `${operation} ${status} ${button}`);
  }
  // A merge asks one code about a source and about one frame of it (its
  // index): the frame's question leaves the source out of that frame alone.
  assert.strictEqual(questionOf('MergeImg', 0x10000001, -1).text, 'question.mergeSource');
  assert.strictEqual(questionOf('MergeImg', 0x10000001, 4).text, 'question.mergeFrame');
  assert.strictEqual(answerOf(questionOf('MergeImg', 0x10000001, 4).choices, 5), 1);
  assert.strictEqual(questionOf('ExtractPicture', 0x10000001, 4).text, 'question.writePicture');
  // The default buttons stop (Abort, Cancel) or go on as the operation would.
  assert.deepStrictEqual(['retry-skip-stop', 'retry-stop', 'all-one-stop', 'skip-all-stop', 'retry-import-stop'].map(styleOf),
    [0x32, 0x135, 0x33, 0x33, 0x135]);
});

test('"skip all" answers every later such question itself; the counts say what was left out', (t) => {
  // The buttons the user presses in the program's message boxes, in order.
  const buttons = [5, 7, 6, 3];
  const asked = [];
  globalThis.window = { zan: { messageBox: (text) => { asked.push(text); return buttons.shift(); } } };
  t.after(() => { delete globalThis.window; });
  const asker = skippingAsker();
  const report = (status, target) => ({ operation: 'ExtractSubFiles', status, target, subject: '', index: -1, reason: '' });
  // Ignore on a file that cannot be made, No and then Yes on entries whose
  // data is missing, a further such entry, Abort on a file.
  const answers = [report(0x10000001, 'a'), report(0x10000002, 'b'), report(0x10000002, 'c'), report(0x10000002, 'd'),
    report(0x10000001, 'e')].map((question) => asker.ask(question, question.target));
  assert.deepStrictEqual(answers, [1, 1, 1, 1, -1]);
  assert.strictEqual(asked.length, 4, 'the entry after Yes is not asked about');
  assert.deepStrictEqual([asker.skipped, asker.alike, asker.stopped], [4, 3, true]);
});

test('tools: list records, where listed files lie, unpack lines, download names', () => {
  assert.deepStrictEqual(parseListRecord('\\data\\a.txt\n5\n0\n1\nABCD'),
    { path: '\\data\\a.txt', size: 5, flag: 0, digestType: 1, digest: 'ABCD' });
  assert.strictEqual(listedPath('/games/list/files.lst', '\\data\\a.txt'), '/games/list/data/a.txt');
  assert.strictEqual(listedName('\\data\\a.txt'), 'data/a.txt');
  assert.deepStrictEqual(unpackLines('/p/x.spk', ' a/b.img \n\nc.img\n', '/out'), { sources: ['/p/x.spk|a/b.img', '/p/x.spk|c.img'],
    targets: ['/out/a/b.img', '/out/c.img'], written: ['a/b.img', 'c.img'], problem: '' });
  assert.deepStrictEqual(unpackLines('/p/one.img', '', '/out/'),
    { sources: ['/p/one.img'], targets: ['/out/one.img'], written: ['one.img'], problem: '' });
  assert.match(unpackLines('/p/x.spk', '../escape.img', '/out').problem, /out of the folder/);
  const taken = new Set();
  assert.deepStrictEqual(['http://h/a/file.bin', 'http://h/b/FILE.bin', 'https://h/', 'http://h/x/%2e%2e', 'http://h/we%20ird%3A.txt']
    .map((url, i) => downloadName(url, taken, i + 1)), ['file.bin', 'FILE (2).bin', 'download-3', 'download-4', 'we ird_.txt']);
});

test('palette colours: files swap red and blue, the page shows 0xAARRGGBB', () => {
  assert.strictEqual(swapRedBlue(0x11223344), 0x11443322);
  assert.strictEqual(swapRedBlue(swapRedBlue(0x80ff0001)), 0x80ff0001);
  assert.strictEqual(cssColour(0x80ff0001), 'rgba(255, 0, 1, 0.502)');
});

// A merge writes version 1 or 2 with frames of direct colour and no
// palettes: the dialog says so where the entry is another kind of sprite.
test('a merge says what it writes where that is not what the entry is', () => {
  globalThis.document ??= { documentElement: {} };
  const frame = (colorFormat, colorBits) => ({ isLink: false, colorFormat, colorBits });
  const link = { isLink: true, link: 0 };
  const palette = frame('PALETTE', '8');
  const argb = frame('A8R8G8B8', '32');
  const cases = [
    [6, [palette, palette, link], 3, 0, 'will be written as a version-2 sprite of A8R8G8B8 (32-bit) frames without palettes; ' +
      'it is now a version-6 sprite of 8-bit palette frames with 3 palettes.'],
    [4, [palette, argb, link], 1, 0, 'will be written as a version-2 sprite of A8R8G8B8 (32-bit) frames without palettes; ' +
      'it is now a version-4 sprite of 8-bit palette and A8R8G8B8 (32-bit) frames with 1 palette.'],
    [4, [frame('A4R4G4B4', '16')], 0, 0, 'will be written as a version-2 sprite of A8R8G8B8 (32-bit) frames without palettes; ' +
      'it is now a version-4 sprite of A4R4G4B4 (16-bit) frames.'],
    [2, [argb, frame('A1R5G5B5', '16'), frame('A4R4G4B4', '16'), link], 0, 0, ''],
    [2, [argb, link], 0, 0xa1, 'will be written as a version-2 sprite of A1R5G5B5 (16-bit) frames without palettes; ' +
      'it is now a version-2 sprite of A8R8G8B8 (32-bit) frames.'],
    [2, [argb], 0, 0x20, ''],
    [1, [frame('DXT1', '16(LOW)'), frame('DXT5', '16(LOW)')], 0, 0, 'will be written as a version-1 sprite of ' +
      'A1R5G5B5 (16-bit) and A4R4G4B4 (16-bit) frames without palettes; it is now a version-1 sprite of DXT1 (compressed) ' +
      'and DXT5 (compressed) frames.'],
    [6, [], 0, 0, 'will be written as a version-2 sprite of A8R8G8B8 (32-bit) frames without palettes; ' +
      'it is now a version-6 sprite without frames.'],
  ];
  for (const [version, frames, palettes, format, said] of cases) {
    assert.strictEqual(mergeNote({ path: 'e.img', version }, frames, palettes, format), said && `e.img ${said}`,
      `version ${version}, format ${format}`);
  }
  setLanguage('zh');
  assert.strictEqual(mergeNote({ path: 'e.img', version: 6 }, [palette], 3, 0),
    'e.img 将写成版本 2 的精灵，帧为 A8R8G8B8（32 位），没有调色板；它现在是版本 6 的精灵，帧为 8 位调色板，有 3 个调色板。');
  setLanguage('en');
});
