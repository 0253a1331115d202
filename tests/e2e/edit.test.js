'use strict';
// End-to-end tests of the page's editing functions: the real program with the
// test UI pack edits archives, frames and palettes and merges sprites, every
// call made by the page itself; after each edit the page asks for the edited
// frame's client:// picture again (it had asked before, so the program had
// it cached) and must see the new pixels.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startProgram, root } = require('./harness');

const FINAL = 0x20000000;

// The archives of tests/api/edit_fixtures.py in a folder of their own.
function makeFixtures(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-e2e-edit-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'api', 'edit_fixtures.py'), path.join(dir, 'in')]);
  return { dir, archive: path.join(dir, 'in', 'edit.vro'), other: path.join(dir, 'in', 'other.vro') };
}

// A program showing the test pack, with page helpers: window.record() keeps
// each report and answers 0; window.pixels() fetches a frame's picture and
// gives its RGBA bytes (null when the program does not serve it);
// window.show() puts a frame's picture on the page.
async function openPage(t) {
  const run = await startProgram();
  t.after(() => run.stop());
  const { page } = run;
  await page.waitForFunction(() => document.readyState === 'complete', { timeout: 10000 });
  // The browser's own cache keeps a document's pictures by URL; without it
  // every picture the page asks for is asked of the program, whose render
  // cache must not answer with a picture from before an edit.
  await page.setCacheEnabled(false);
  await page.evaluate(() => {
    window.reports = [];
    window.record = function (operation, status, subject, index, target, done, total) {
      window.reports.push({ operation, status, subject, index, target, done, total });
      return 0;
    };
    window.frameUrl = (key, entry, frame) =>
      `client://zan_carvester/file/${encodeURIComponent(key)}/${encodeURIComponent(entry)}/${frame}`;
    window.pixels = async (key, entry, frame) => {
      const image = new Image();
      const loaded = await new Promise((resolve) => {
        image.onload = () => resolve(true);
        image.onerror = () => resolve(false);
        image.src = window.frameUrl(key, entry, frame);
      });
      if (!loaded) return null;
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data);
    };
    window.show = (key, entry, frame, caption) => {
      const figure = document.createElement('figure');
      figure.innerHTML = '<img width="64" height="64" style="image-rendering: pixelated"><figcaption></figcaption>';
      figure.querySelector('img').src = window.frameUrl(key, entry, frame);
      figure.querySelector('figcaption').textContent = caption;
      document.getElementById('picture').appendChild(figure);
    };
    document.getElementById('picture').textContent = '';
  });
  return run;
}

// The reports of operation up to its final one.
async function finalReports(page, operation) {
  await page.waitForFunction(
    (op) => window.reports.some((r) => r.operation === op && (r.status & 0x20000000) !== 0),
    { timeout: 30000, polling: 50 }, operation);
  return page.evaluate((op) => window.reports.filter((r) => r.operation === op), operation);
}

const pixelsOf = (page, key, entry, frame) =>
  page.evaluate((k, e, f) => window.pixels(k, e, f), key, entry, frame);

// RGBA bytes of 2 x 2 pictures, pixels in row order.
const RED = [255, 0, 0, 255], GREEN = [0, 255, 0, 255], BLUE = [0, 0, 255, 255], YELLOW = [255, 255, 0, 255];
const square = (...pixels) => pixels.flat();

test('the page renames, deletes, fills, replaces from a file and adds sprite entries', async (t) => {
  const { dir, archive } = makeFixtures(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 1), square(GREEN, GREEN, GREEN, GREEN));

  // "Rename a to b" renames a to b.
  assert.strictEqual(await page.evaluate((key) => zan.zanka_RenameSubFile(key, 'sprite/v2.img', 'sprite/moved.img'),
                                         archive), true);
  assert.strictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 1), null);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/moved.img', 1), square(GREEN, GREEN, GREEN, GREEN));

  assert.deepStrictEqual(await page.evaluate((key) => [zan.zanka_RemoveImg(key, 'a.bin\nb.bin'),
                                                       zan.zanka_GetSubFileCount(key)], archive), [true, 4]);

  // The fill pads with the pattern up to the size.
  const size = fs.statSync(archive).size;
  assert.strictEqual(await page.evaluate((key, s) => zan.zanka_FillFile(key, s, 'ab'), archive, size + 10), 10);
  assert.strictEqual(fs.readFileSync(archive).subarray(size).toString(), 'ababababab');

  // The container of sprite/v6.img from a file: frame 1 shows its palette
  // indexes 1 0 0 1 in red and green.
  const replacement = path.join(dir, 'in', 'entries', 'sprite_v6.img');
  assert.strictEqual(await page.evaluate((key, file) => zan.zanka_ReplaceSubFile(key, 'sprite/moved.img', file,
                                                                                  window.record), archive, replacement),
                     true);
  const replaced = await finalReports(page, 'ReplaceSubFile');
  assert.deepStrictEqual(replaced.filter((r) => r.status === 0 && r.subject === 'sprite/moved.img').map((r) => r.target),
                         [replacement]);
  assert.strictEqual(replaced[replaced.length - 1].status, FINAL);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/moved.img', 1), square(GREEN, RED, RED, GREEN));

  assert.deepStrictEqual(await page.evaluate((key) => [zan.zanka_CreateImg(key, 'sprite/new.img', 2, 3),
                                                       zan.zanka_GetImgNodeCount(key, 'sprite/new.img')], archive),
                         [true, 3]);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/new.img', 2), [0, 0, 0, 0]);

  await page.evaluate((key) => {
    window.show(key, 'sprite/moved.img', 1, 'replaced from a file');
    window.show(key, 'sprite/new.img', 0, 'new sprite entry');
  }, archive);
  await page.waitForFunction(() => [...document.images].every((i) => i.complete), { timeout: 10000 });
  await run.screenshot('edit-archive');
});

test('the page imports PNG frames with progress and edits a palette', async (t) => {
  const { dir, archive } = makeFixtures(t);
  const pictures = path.join(dir, 'pictures');
  fs.mkdirSync(pictures);
  execFileSync('/usr/bin/python3', ['-c', [
    'import sys', 'from PIL import Image',
    'Image.new("RGBA", (2, 2), (0, 0, 255, 255)).save(sys.argv[1])',
  ].join('\n'), path.join(pictures, '1.png')]);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 1), square(GREEN, GREEN, GREEN, GREEN));

  assert.strictEqual(await page.evaluate((key, folder) => zan.zanka_ModifyTextures(key, 'sprite/v2.img', '1', folder,
                                                                                    0, '', window.record),
                                         archive, pictures), true);
  const imported = await finalReports(page, 'ModifyTextures');
  assert.deepStrictEqual(imported.map((r) => [r.status, r.index, r.target]),
                         [[0, 1, path.join(pictures, '1.png')], [FINAL, -1, pictures]]);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 1), square(BLUE, BLUE, BLUE, BLUE));

  // Palette indexes 0 1 2 3 of sprite/v4.img, its palette given as 0xAARRGGBB.
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v4.img', 0), square(RED, GREEN, BLUE, [0, 0, 0, 0]));
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ModifyPalette(key, 'sprite/v4.img', 0,
                                                                          [0xFFFFFF00, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000]),
                                         archive), true);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v4.img', 0), square(YELLOW, BLUE, GREEN, RED));
  // A frame list with a piece that names no frame changes nothing.
  assert.strictEqual(await page.evaluate((key) => zan.zanka_EmptyTexture(key, 'sprite/v2.img', '1,'), archive), false);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 1), square(BLUE, BLUE, BLUE, BLUE));

  await page.evaluate((key) => {
    window.show(key, 'sprite/v2.img', 1, 'imported');
    window.show(key, 'sprite/v4.img', 0, 'new palette');
  }, archive);
  await page.waitForFunction(() => [...document.images].every((i) => i.complete), { timeout: 10000 });
  await run.screenshot('edit-frames');
});

test('the page merges two sources', async (t) => {
  const { archive, other } = makeFixtures(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 0), square(BLUE, BLUE, BLUE, BLUE));

  // The red frames of a file below, sprite/v6.img of the open archive with
  // its second palette (blue and yellow) on top.
  const sources = `${other}|sprite/red.img\n${archive}|sprite/v6.img?PALETTEINDEX=1`;
  assert.strictEqual(await page.evaluate((key, s) => zan.zanka_MergeImg(key, 'sprite/v2.img', s, 0, '', window.record),
                                         archive, sources), true);
  const merged = await finalReports(page, 'MergeImg');
  assert.deepStrictEqual(merged.filter((r) => r.status === 0).map((r) => r.target),
                         [`${other}|sprite/red.img`, `${archive}|sprite/v6.img`,
                          `${other}|sprite/red.img`, `${archive}|sprite/v6.img`]);
  assert.deepStrictEqual(merged[merged.length - 1], {
    operation: 'MergeImg', status: FINAL, subject: 'sprite/v2.img', index: -1, target: sources, done: 1, total: 1,
  });
  assert.deepStrictEqual(await pixelsOf(page, archive, 'sprite/v2.img', 0), square(BLUE, YELLOW, YELLOW, BLUE));
  assert.deepStrictEqual(await page.evaluate((key) => zan.zanka_GetImgNodeCount(key, 'sprite/v2.img'), archive), 2);

  await page.evaluate((key) => window.show(key, 'sprite/v2.img', 0, 'merged'), archive);
  await page.waitForFunction(() => [...document.images].every((i) => i.complete), { timeout: 10000 });
  await run.screenshot('edit-merge');
});
