'use strict';
// End-to-end tests of the default UI pack: the real program offscreen with
// the pack of ui/pack, driven through its DevTools port as a user would
// (keys, clicks, dialogs answered from a file, uiSession.js), on the
// archives of ui_fixtures.py. Files written are checked with Python
// (Pillow, pngcheck, the archive checker of tests/). Steps that need script
// functions the program does not register yet are skipped, saying so.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { startProgram, root } = require('../../tests/e2e/harness');
const {
  sleep, here, pack, work, fixtures, manifest, skipUnlessBuilt, python, copyFixture, startUi, press, openByDialog,
  rowTitles, selectEntry, outcome, waitThumbnails, tileSizes, pixelOf, menuCommand, clickButton,
  checker, checkSprite, showTab, waitViewer, chooseFolderAndExtract, chooseMode, downloadInto, shot,
} = require('./uiSession');

test('opens by the dialog, filters as you type, shows thumbnails, keeps markup in names as text', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await shot(run, 'start');
  await openByDialog(run, [path.join(fixtures, 'game.vro'), path.join(fixtures, 'spark.img')]);
  const opened = await page.evaluate(() => zanUi.state.archives.map((a) => [a.name, a.lone, a.entries.length]));
  assert.deepStrictEqual(opened, [['game.vro', false, 8], ['spark.img', true, 1]]);
  // Remembered for the next run, newest first.
  assert.deepStrictEqual(await page.evaluate(() => zan.getOption('Zan_Carvester/ui/recent')),
    [path.join(fixtures, 'spark.img'), path.join(fixtures, 'game.vro')].join('\n'));
  // The last one opened is shown; the first is a click away in the sidebar.
  await page.evaluate(() => document.querySelector('.sidebar .side-item').click());
  assert.deepStrictEqual(await rowTitles(page), manifest.entries.map((e) => e.name));

  const filter = async (text) => {
    await press(page, 'Control', 'KeyF');
    await page.keyboard.press('Backspace');
    if (text) await page.keyboard.type(text);
    await page.waitForFunction((q) => zanUi.state.current.view.query === q, {}, text);
    return rowTitles(page);
  };
  assert.deepStrictEqual(await filter('hero'), ['sprite/character/hero.img']);
  assert.deepStrictEqual(await filter('SPRITE .img'), ['sprite/character/hero.img', 'sprite/effect/spark.img', 'sprite/ui/button.img']);
  assert.deepStrictEqual((await filter('*.wav')), ['sound/beep.wav']);
  assert.deepStrictEqual(await filter('no such entry'), []);
  assert.match(await page.evaluate(() => document.querySelector('.entries .empty').textContent), /No entry matches/);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => zanUi.state.current.view.query === '');

  // Sorting by size, largest first, and back to the archive's order.
  await page.evaluate(() => document.querySelectorAll('.columns button')[2].click());
  await page.evaluate(() => document.querySelectorAll('.columns button')[2].click());
  const bySize = [...manifest.entries].sort((a, b) => b.size - a.size);
  assert.strictEqual((await rowTitles(page))[0], bySize[0].name);
  await page.evaluate(() => document.querySelectorAll('.columns button')[2].click());
  assert.deepStrictEqual(await rowTitles(page), manifest.entries.map((e) => e.name));

  // An entry named like markup is shown as its text.
  await selectEntry(page, manifest.htmlName);
  const markup = await page.evaluate((name) => ({
    row: [...document.querySelectorAll('.entry-row')].find((r) => r.title === name).querySelector('.base').textContent,
    head: document.querySelector('.detail-head .title').textContent,
    injected: typeof window.__injected,
    stray: document.querySelectorAll('img[onerror], img[src="x"]').length,
  }), manifest.htmlName);
  assert.deepStrictEqual(markup, { row: manifest.htmlName, head: manifest.htmlName, injected: 'undefined', stray: 0 });

  // A sprite shows its frames as thumbnails.
  await selectEntry(page, 'sprite/character/hero.img');
  await waitThumbnails(page, manifest.hero.frames);
  const sizes = await page.evaluate(() => [...document.querySelectorAll('.frame-grid .tile img')]
    .map((img) => `${img.naturalWidth}x${img.naturalHeight}`));
  assert.deepStrictEqual(sizes, Array(manifest.hero.frames).fill('40x48'));
  await shot(run, 'frames');

  // Keyboard: down to the next entry, whose frames follow.
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => zanUi.state.current.currentEntry().path === 'sprite/effect/spark.img');
  await waitThumbnails(page, manifest.spark.frames);
  await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
  await shot(run, 'frames-dark');
  assert.deepStrictEqual(run.errors, []);
});

test('the viewer: palettes, palette grid, key point canvas, stepping and zoom', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  await selectEntry(page, 'sprite/character/hero.img');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => {
    const img = document.querySelector('.viewer .stage img');
    return img && img.complete && img.naturalWidth === 40 && img.naturalHeight === 48;
  });
  // The shirt is drawn in the first palette's red, then in the second's blue.
  const red = await pixelOf(page, 16, 26);
  assert.deepStrictEqual(red, [222, 70, 64, 255]);
  await page.select('.frame-panel select', '1');
  await page.waitForFunction(() => /PALETTEINDEX=1/.test(document.querySelector('.viewer .stage img').src) &&
      document.querySelector('.viewer .stage img').complete);
  assert.deepStrictEqual(await pixelOf(page, 16, 26), [64, 118, 230, 255]);

  // All palettes side by side: three 40-pixel cells with gaps of 4.
  await page.evaluate(() => [...document.querySelectorAll('.frame-panel label.check')]
    .find((label) => label.textContent === 'All palettes side by side').querySelector('input').click());
  await page.waitForFunction(() => {
    const img = document.querySelector('.viewer .stage img');
    return /ALLPALETTES=/.test(img.src) && img.complete && img.naturalWidth === 128;
  });
  await page.evaluate(() => [...document.querySelectorAll('.frame-panel label.check')]
    .find((label) => label.textContent === 'All palettes side by side').querySelector('input').click());

  // The key point canvas places the picture at its key point (10, 4 + bob).
  await page.evaluate(() => [...document.querySelectorAll('.frame-panel label.check')]
    .find((label) => label.textContent === 'Show the key point canvas').querySelector('input').click());
  await page.focus('.viewer .stage');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#1 / 8');
  const placed = await page.evaluate(() => {
    const img = document.querySelector('.viewer .stage img');
    const canvas = document.querySelector('.viewer .stage .canvas').getBoundingClientRect();
    const box = img.getBoundingClientRect();
    const scale = box.width / 40;
    return { x: Math.round((box.left - canvas.left) / scale), y: Math.round((box.top - canvas.top) / scale),
      fields: [...document.querySelectorAll('.frame-panel input.field')].map((f) => f.value) };
  });
  assert.deepStrictEqual(placed, { x: 10, y: 5, fields: ['10', '5', '60', '60'] });

  // Zoom steps and fit.
  const zoom = () => page.evaluate(() => document.querySelector('.viewer .zoom .value').textContent);
  await page.keyboard.press('1');
  assert.strictEqual(await zoom(), '100%');
  await page.keyboard.press('+');
  assert.strictEqual(await zoom(), '200%');
  await page.keyboard.press('0');
  assert.notStrictEqual(await zoom(), '200%');
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#7 / 8');
  await shot(run, 'viewer');

  // The animated preview steps through the frames until it is paused.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#2 / 8', { polling: 10 });
  await page.keyboard.press('Space');
  const paused = await page.evaluate(() => document.querySelector('.viewer .nav .where').textContent);
  await sleep(400);
  assert.strictEqual(await page.evaluate(() => document.querySelector('.viewer .nav .where').textContent), paused);

  // Escape goes back to the thumbnails.
  await page.keyboard.press('Escape');
  await page.waitForSelector('.frame-grid');
  assert.deepStrictEqual(run.errors, []);
});

test('extracts entries, PNG frames and an animated GIF into the chosen folder', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  await selectEntry(page, 'sprite/character/hero.img');
  await press(page, 'Control', 'KeyA');
  await press(page, 'Control', 'KeyE');
  await chooseMode(page, 'Selected entries');
  await shot(run, 'extract-dialog');
  // A folder in the place of one file: the program asks, the user skips it.
  const entriesOut = path.join(work, 'out-entries');
  fs.mkdirSync(path.join(entriesOut, 'game', 'data', 'table.bin'), { recursive: true });
  const IGNORE = 5;
  await chooseFolderAndExtract(run, entriesOut, IGNORE);
  await outcome(page, /Extracted 7 entries into .*; 1 skipped/);
  python([path.join(here, 'check_outputs.py'), 'entries', path.join(entriesOut, 'game'), path.join(fixtures, 'manifest.json'),
    'data/table.bin']);

  await selectEntry(page, 'sprite/character/hero.img');
  await press(page, 'Control', 'Shift', 'KeyE');
  await chooseMode(page, 'Frames as pictures');
  await page.evaluate(() => [...document.querySelectorAll('.dialog .segmented button')].find((b) => b.textContent === 'All frames').click());
  const framesOut = path.join(work, 'out-frames');
  await chooseFolderAndExtract(run, framesOut);
  await outcome(page, /Extracted the frames into/);
  const pngs = [...Array(manifest.hero.frames).keys()].map((i) => path.join(framesOut, 'game', 'sprite', 'character', 'hero.img', `${i}.png`));
  python([path.join(here, 'check_outputs.py'), 'png', '40', '48', ...pngs]);

  await selectEntry(page, 'sprite/effect/spark.img');
  await press(page, 'Control', 'KeyG');
  await chooseMode(page, 'Animated GIF');
  await page.evaluate(() => [...document.querySelectorAll('.dialog .segmented button')].find((b) => b.textContent === 'All frames').click());
  const gifOut = path.join(work, 'out-gif');
  await chooseFolderAndExtract(run, gifOut);
  await outcome(page, /Wrote the GIF/);
  // Twelve frames whose key points move right by one pixel each: 32 + 11 wide.
  python([path.join(here, 'check_outputs.py'), 'gif', path.join(gifOut, 'game', 'sprite', 'effect', 'spark.img', '0.gif'), '12', '43', '32', '100']);
  assert.deepStrictEqual(run.errors, []);
});

test('cancelling an extraction halfway stops it and leaves only complete files', async (t) => {
  const bench = path.join(work, 'bench');
  python([path.join(root, 'tests', 'fixtures', 'vro_fixtures.py'), '--bench', bench]);
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(bench, 'bench.vro')]);
  await page.waitForFunction(() => zanUi.state.current.entries.length === 4999);
  const entrySize = await page.evaluate(() => zanUi.state.current.entries[0].size);
  await press(page, 'Control', 'KeyF');
  await page.keyboard.press('Escape');
  await page.evaluate(() => document.querySelector('.entry-list').focus());
  await page.evaluate(() => zanUi.state.current.view.selected.clear());
  await page.evaluate(() => [...document.querySelectorAll('.menu-button')].find((b) => b.textContent === 'Extract')
    .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 })));
  await page.evaluate(() => [...document.querySelectorAll('.menu .item')].find((i) => i.textContent.startsWith('Extract whole archive')).click());
  const out = path.join(work, 'out-cancel');
  // The user's click on Cancel lands when the 200th entry is reported: the
  // extraction is too fast to catch it halfway from outside the page.
  await page.evaluate(() => {
    const extract = zan.zanka_ExtractSubFiles;
    zan.zanka_ExtractSubFiles = (...args) => {
      const callback = args[4];
      args[4] = (...report) => {
        const answer = callback(...report);
        if (report[1] === 0 && report[5] === 200) document.querySelector('.statusbar .task button:last-child').click();
        return answer;
      };
      return extract(...args);
    };
  });
  await chooseFolderAndExtract(run, out);
  await outcome(page, /Extraction cancelled/);
  await shot(run, 'extract-cancelled');
  const written = Number(python([path.join(here, 'check_outputs.py'), 'complete', out, String(entrySize)]).trim());
  assert.ok(written >= 199 && written < 4999, `${written} files written`);
  assert.deepStrictEqual(run.errors, []);
});

test('the tools check a file list and unpack entries, showing what differs', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  const states = () => page.evaluate(() => [...document.querySelectorAll('.result-row')]
    .map((row) => [row.querySelector('.path').textContent, row.querySelector('.state').textContent]));
  const closeTool = async () => {
    await page.waitForFunction(() => document.querySelector('.dialog footer button').textContent === 'Close', { timeout: 15000 });
    await page.evaluate(() => document.querySelector('.dialog footer button').click());
  };
  run.answer(path.join(fixtures, 'list', 'files.lst'));
  await page.evaluate(() => document.querySelector('.tool[title^="Check a file list"]').click());
  await page.waitForSelector('.dialog');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /Checked 3 files/.test(document.querySelector('.task-progress .what').textContent), { timeout: 15000 });
  assert.deepStrictEqual((await states()).map(([p, s]) => [p.replace(/^[\\/]/, ''), s]),
    [['a.txt', 'as listed'], ['b.txt', 'size differs'], ['c.txt', 'missing']]);
  await shot(run, 'verify');
  await closeTool();

  const out = path.join(work, 'out-unpack');
  run.answer(path.join(fixtures, 'game.vro'), out);
  await page.evaluate(() => document.querySelector('.tool[title^="Unpack packed files"]').click());
  await page.waitForSelector('.dialog textarea');
  await page.evaluate(() => [...document.querySelectorAll('.dialog button')].filter((b) => b.textContent === 'Browse…')[0].click());
  await page.type('.dialog textarea', 'script/readme.txt\nno/such.img');
  await page.evaluate(() => [...document.querySelectorAll('.dialog button')].filter((b) => b.textContent === 'Browse…')[1].click());
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Unpack').click());
  await page.waitForFunction(() => /Unpacked/.test(document.querySelector('.task-progress .what')?.textContent || ''), { timeout: 15000 });
  assert.deepStrictEqual(await states(), [[path.join(out, 'script', 'readme.txt'), 'written'], [path.join(out, 'no', 'such.img'), 'not found or damaged']]);
  const readme = manifest.entries.find((e) => e.name === 'script/readme.txt');
  assert.strictEqual(require('crypto').createHash('sha256').update(fs.readFileSync(path.join(out, 'script', 'readme.txt'))).digest('hex'), readme.sha256);
  assert.ok(!fs.existsSync(path.join(out, 'no', 'such.img')));
  await closeTool();
  assert.deepStrictEqual(run.errors, []);
});

test('downloads the files named, with progress, and shows which failed', async (t) => {
  const body = Buffer.alloc(300000, 7);
  const server = http.createServer((request, response) => {
    if (request.url !== '/big.bin') {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Length': body.length });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const base = `http://127.0.0.1:${server.address().port}`;
  const run = await startUi(t);
  const { page } = run;
  const out = path.join(work, 'out-download');
  await downloadInto(run, [`${base}/big.bin`, `${base}/missing.bin`], out);
  const rows = await page.evaluate(() => [...document.querySelectorAll('.result-row')]
    .map((row) => [row.querySelector('.path').textContent, row.querySelector('.state').textContent]));
  assert.deepStrictEqual(rows, [[`${base}/big.bin`, 'done'], [`${base}/missing.bin`, 'failed']]);
  assert.ok(fs.readFileSync(path.join(out, 'big.bin')).equals(body));
  assert.ok(!fs.existsSync(path.join(out, 'missing.bin')));
  assert.deepStrictEqual(run.errors, []);
});

test('renames and deletes entries, after asking', async (t) => {
  if (!skipUnlessBuilt(t, ['zanka_RenameSubFile', 'zanka_RemoveImg'])) return;
  const archive = copyFixture('game.vro');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntry(page, 'data/table.bin');
  await page.keyboard.press('F2');
  await page.waitForSelector('.dialog input.field');
  await page.evaluate(() => { document.querySelector('.dialog input.field').value = ''; });
  await page.type('.dialog input.field', 'data/renamed.bin');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => zanUi.state.current.entries.some((e) => e.path === 'data/renamed.bin'));

  await selectEntry(page, 'script/readme.txt');
  await page.keyboard.press('Delete');
  await page.waitForSelector('.dialog .name-list');
  assert.strictEqual(await page.evaluate(() => document.querySelector('.dialog .name-list').textContent), 'script/readme.txt');
  await shot(run, 'delete-confirm');
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Delete').click());
  await page.waitForFunction(() => zanUi.state.current.entries.length === 7);

  const records = manifest.entries.filter((e) => e.name !== 'script/readme.txt').map((e) => ({
    name: e.name === 'data/table.bin' ? 'data/renamed.bin' : e.name,
    from: [path.join(fixtures, 'game.vro'), ...entryPlace(e.name)],
  }));
  python([checker, 'check', archive, JSON.stringify({ digest: true, layout: false, records })]);
  assert.deepStrictEqual(run.errors, []);
});

// Where an entry's bytes lie in the fixture archive: its index record.
function entryPlace(name) {
  const bytes = fs.readFileSync(path.join(fixtures, 'game.vro'));
  const at = manifest.entries.findIndex((e) => e.name === name);
  const record = 20 + 264 * at;
  return [bytes.readUInt32LE(record), bytes.readUInt32LE(record + 4)];
}

test('imports PNG pictures into frames, and every view shows the new pictures', async (t) => {
  if (!skipUnlessBuilt(t, ['zanka_ModifyTextures'])) return;
  const archive = copyFixture('game.vro');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntry(page, 'sprite/effect/spark.img');
  // The old pictures have been shown, in the viewer and in the grid.
  await showTab(page, 'Viewer');
  await waitViewer(page, 32, 32);
  await showTab(page, 'Frames');
  await waitThumbnails(page, manifest.spark.frames);
  await page.evaluate(() => {
    const tiles = [...document.querySelectorAll('.frame-grid .tile')].sort((a, b) => a.dataset.frame - b.dataset.frame);
    tiles[0].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    tiles[1].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, ctrlKey: true }));
  });
  await press(page, 'Control', 'KeyI');
  await page.waitForSelector('.dialog');
  await page.evaluate(() => [...document.querySelectorAll('.dialog .segmented button')].find((b) => b.textContent === 'A folder of pictures').click());
  run.answer(path.join(fixtures, 'pictures'));
  await page.evaluate(() => [...document.querySelectorAll('.dialog button')].find((b) => b.textContent === 'Browse…').click());
  await shot(run, 'import-dialog');
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Import').click());
  await outcome(page, /Imported the pictures/);

  // 0.png is orange and 1.png blue inside a transparent border.
  const orange = [250, 180, 40, 255];
  const blue = [40, 200, 240, 255];
  const newPictures = async () => {
    await waitThumbnails(page, manifest.spark.frames);
    assert.deepStrictEqual((await tileSizes(page)).slice(0, 3), ['24x20', '24x20', '32x32']);
    assert.deepStrictEqual(await pixelOf(page, 10, 10, '.frame-grid .tile[data-frame="0"] img'), orange);
    assert.deepStrictEqual(await pixelOf(page, 10, 10, '.frame-grid .tile[data-frame="1"] img'), blue);
    await showTab(page, 'Viewer');
    await waitViewer(page, 24, 20);
    const current = await page.evaluate(() => zanUi.state.current.view.sprite.current);
    assert.deepStrictEqual(await pixelOf(page, 10, 10), [orange, blue][current]);
    assert.deepStrictEqual(await pixelOf(page, 0, 0), [0, 0, 0, 0]);
    await showTab(page, 'Frames');
  };
  await newPictures();
  // Closed and opened again, the archive still shows what it holds now.
  await press(page, 'Control', 'KeyW');
  await page.waitForFunction(() => zanUi.state.archives.length === 0);
  await openByDialog(run, [archive]);
  await selectEntry(page, 'sprite/effect/spark.img');
  await newPictures();
  assert.deepStrictEqual(run.errors, []);
});

test('edits a palette colour and a key point, and makes a new archive from files', async (t) => {
  if (!skipUnlessBuilt(t, ['zanka_ModifyPalette', 'zanka_ModifyCoords', 'zanka_CreateVRO', 'zanka_ReplaceSubFile'])) return;
  const archive = copyFixture('game.vro');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntry(page, 'sprite/character/hero.img');
  // The shirt, in the first palette's colour 2, as shown before the edit.
  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);
  assert.deepStrictEqual(await pixelOf(page, 16, 26), [222, 70, 64, 255]);
  await showTab(page, 'Palettes');
  await page.waitForSelector('.palette-card .swatch');
  await page.evaluate(() => document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch')[2].click());
  await page.waitForSelector('.colour-editor input.mono');
  await page.evaluate(() => {
    const hex = document.querySelector('.colour-editor input.mono');
    hex.value = 'FF00FF00';
    hex.dispatchEvent(new Event('change'));
  });
  await page.evaluate(() => [...document.querySelectorAll('.palette-card button')].find((b) => b.textContent === 'Apply').click());
  await page.waitForFunction(() => /Palette 1 saved/.test(document.querySelector('.statusbar .message').textContent));
  const palette = await page.evaluate((key) => zan.zanka_GetSubFileInfo(key, 'sprite/character/hero.img', 'IMGPALETTE')[0][2], archive);
  assert.strictEqual(palette, 0xff00ff00);

  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);
  assert.deepStrictEqual(await pixelOf(page, 16, 26), [0, 255, 0, 255]);
  await page.waitForSelector('.frame-panel input.field');
  await page.evaluate(() => {
    const x = document.querySelectorAll('.frame-panel input.field')[0];
    x.value = '7';
    x.dispatchEvent(new Event('input'));
  });
  await page.evaluate(() => [...document.querySelectorAll('.frame-panel button')].find((b) => b.textContent === 'Save key point').click());
  await page.waitForFunction(() => /Key point saved/.test(document.querySelector('.statusbar .message').textContent));
  assert.strictEqual(await page.evaluate((key) => zan.zanka_GetImgNodeInfo(key, 'sprite/character/hero.img', 0, 'COORDX'), archive), 7);

  const created = path.join(path.dirname(archive), 'made.vro');
  const files = [path.join(fixtures, 'replacement.txt'), path.join(fixtures, 'spark.img')];
  run.answer(files.join('|'));
  await press(page, 'Control', 'KeyN');
  await page.waitForSelector('.dialog textarea');
  await page.evaluate((target) => { document.querySelector('.dialog input.field').value = target; }, created);
  await page.evaluate(() => document.querySelector('.dialog footer .primary').click());
  await outcome(page, /Created made.vro with 2 files/);
  const records = files.map((file) => ({ name: path.basename(file), from: [file, 0, fs.statSync(file).size] }));
  python([checker, 'check', created, JSON.stringify({ digest: true, layout: false, records })]);
  assert.deepStrictEqual(run.errors, []);
});

test('makes a sprite entry, replaces an entry from a file, merges sprites, and edits palettes and palette files', async (t) => {
  if (!skipUnlessBuilt(t, ['zanka_CreateImg', 'zanka_ReplaceSubFile', 'zanka_MergeImg', 'zanka_CreatePalette',
    'zanka_RemovePalette', 'OpenPaletteFile', 'SavePaletteFile'])) return;
  const archive = copyFixture('game.vro');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);

  // A new sprite entry of one blank frame, at the end of the index.
  await selectEntry(page, 'data/table.bin');
  await menuCommand(page, 'Edit', 'New empty sprite entry');
  await page.waitForSelector('.dialog input.field');
  await page.evaluate(() => { document.querySelector('.dialog input.field').value = 'sprite/new.img'; });
  await clickButton(page, '.dialog footer', 'Create');
  await outcome(page, /Created sprite\/new.img/);
  await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === 'sprite/new.img');
  await waitThumbnails(page, 1);

  // An entry's content replaced by a file.
  await selectEntry(page, 'script/readme.txt');
  run.answer(path.join(fixtures, 'replacement.txt'));
  await menuCommand(page, 'Edit', 'Replace entry from a file');
  await page.waitForSelector('.dialog footer');
  await clickButton(page, '.dialog footer', 'Replace');
  await outcome(page, /Replaced readme.txt/);
  const records = manifest.entries.map((e) => (e.name === 'script/readme.txt'
    ? { name: e.name, from: [path.join(fixtures, 'replacement.txt'), 0, fs.statSync(path.join(fixtures, 'replacement.txt')).size] }
    : { name: e.name, from: [path.join(fixtures, 'game.vro'), ...entryPlace(e.name)] }));
  const created = fs.readFileSync(archive);
  const newRecord = 20 + 264 * manifest.entries.length;
  records.push({ name: 'sprite/new.img', from: [archive, created.readUInt32LE(newRecord), created.readUInt32LE(newRecord + 4)] });
  python([checker, 'check', archive, JSON.stringify({ digest: true, layout: false, records })]);
  checkSprite(archive, manifest.entries.length, { version: 2, nodes: [{ format: 14, type: 5, width: 1, height: 1 }] });

  // The spark's twelve frames merged over the one frame of 界面/按钮.img,
  // which asks whether to go on with sources of other frame counts; the
  // spark is emptied afterwards.
  await selectEntry(page, 'sprite/effect/spark.img');
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('.entry-row')].find((r) => r.title === '界面/按钮.img');
    row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, ctrlKey: true }));
  });
  await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === '界面/按钮.img');
  await menuCommand(page, 'Edit', 'Merge sprites into this entry');
  await page.waitForSelector('.dialog .name-list');
  assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('.dialog .name-list > div')].map((d) => d.title)),
    ['This entry\'s own frames (界面/按钮.img)', 'game.vro: sprite/effect/spark.img']);
  await page.evaluate(() => [...document.querySelectorAll('.dialog label.check')]
    .find((label) => label.textContent === 'Empty the source entries').querySelector('input').click());
  await shot(run, 'merge-dialog');
  const ID_OK = 1;
  run.answer(ID_OK);
  await clickButton(page, '.dialog footer', 'Merge');
  await page.waitForSelector('.dialog .name-list');
  assert.strictEqual(await page.evaluate(() => document.querySelector('.dialog .name-list').textContent), 'game.vro: sprite/effect/spark.img');
  await clickButton(page, '.dialog footer', 'Merge and empty');
  await outcome(page, /Merged one source into 按钮.img/);
  assert.match(run.log(), /has a different number of frames/);
  const order = (name) => manifest.entries.findIndex((e) => e.name === name);
  // As many frames as the spark has, in the direct colour of the entry's own.
  checkSprite(archive, order('界面/按钮.img'), { version: 2, nodes: Array(12).fill({ format: 16, type: 6 }) });
  // Emptied: one blank frame, and the others link to it.
  checkSprite(archive, order('sprite/effect/spark.img'),
    { version: 2, nodes: [{ format: 14, type: 5, width: 1, height: 1 }, ...Array(11).fill({ link: 0 })] });
  await waitThumbnails(page, 12);

  // Palettes: one added and removed again, all three written to a palette
  // file and read back as new palettes.
  await selectEntry(page, 'sprite/character/hero.img');
  await showTab(page, 'Palettes');
  await page.waitForSelector('.palette-card .swatch');
  const palettes = () => page.evaluate((key) => zan.zanka_GetSubFileInfo(key, 'sprite/character/hero.img', 'IMGPALETTE'), archive);
  const before = await palettes();
  assert.strictEqual(before.length, manifest.hero.palettes);
  await clickButton(page, '.palettes .toolbar-row', 'Add palette');
  await outcome(page, /Palette added/);
  assert.deepStrictEqual(await palettes(), [...before, []]);
  await page.waitForFunction(() => document.querySelectorAll('.palette-card').length === 4);
  await page.evaluate(() => document.querySelectorAll('.palette-card')[3].querySelector('button[title="Remove palette"]').click());
  await clickButton(page, '.dialog footer', 'Remove palette');
  await outcome(page, /Palette 4 removed/);
  assert.deepStrictEqual(await palettes(), before);

  // A colour added to the first palette, and removed again.
  const firstCard = (selector) => page.evaluate((which) => document.querySelectorAll('.palette-card')[0].querySelector(which).click(), selector);
  const firstPalette = (count) => page.waitForFunction((key, n) =>
    zan.zanka_GetSubFileInfo(key, 'sprite/character/hero.img', 'IMGPALETTE')[0].length === n, {}, archive, count);
  await firstCard('.swatch.add');
  await clickButton(page, '.palette-card', 'Apply');
  await firstPalette(before[0].length + 1);
  assert.deepStrictEqual((await palettes())[0], [...before[0], 0xff000000]);
  await page.waitForFunction((n) => document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch:not(.add)').length === n,
    {}, before[0].length + 1);
  await page.evaluate(() => [...document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch:not(.add)')].pop().click());
  await clickButton(page, '.colour-editor', 'Remove colour');
  await clickButton(page, '.palette-card', 'Apply');
  await firstPalette(before[0].length);
  assert.deepStrictEqual(await palettes(), before);

  const file = path.join(path.dirname(archive), 'hero.pal');
  run.answer(file);
  await clickButton(page, '.palettes .toolbar-row', 'Save palettes to file…');
  await outcome(page, /Palettes saved to/);
  // Palette count, then each palette's colour count and colours as
  // 0xAARRGGBB little-endian words.
  const words = [before.length, ...before.flatMap((colours) => [colours.length, ...colours])];
  const expected = Buffer.alloc(4 * words.length);
  words.forEach((word, i) => expected.writeUInt32LE(word >>> 0, 4 * i));
  assert.ok(fs.readFileSync(file).equals(expected));

  run.answer(file);
  await clickButton(page, '.palettes .toolbar-row', 'Open palette file…');
  await page.waitForSelector('.dialog footer');
  await clickButton(page, '.dialog footer', 'Add as new palettes');
  await outcome(page, /Added 3 palettes from the file/);
  assert.deepStrictEqual(await palettes(), [...before, ...before]);
  checkSprite(archive, order('sprite/character/hero.img'), {
    version: 6, palettes: [...before, ...before], nodes: Array(manifest.hero.frames).fill({}) });
  assert.deepStrictEqual(run.errors, []);
});

test('the title bar maximises, restores, minimises and closes the window', async (t) => {
  if (!skipUnlessBuilt(t, ['titleAction'])) return;
  const run = await startProgram({ pack });
  t.after(() => run.stop());
  const { page } = run;
  await page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 20000 });
  const size = () => page.evaluate(() => [window.outerWidth, window.outerHeight]);
  const normal = await size();
  // Clicked after the evaluation has answered: the close may end the page.
  const button = (title) => page.evaluate((text) => {
    setTimeout(() => document.querySelector(`.window-buttons button[title="${text}"]`).click(), 0);
  }, title);
  await button('Maximise or restore');
  await page.waitForFunction(() => window.outerWidth === screen.availWidth && window.outerHeight === screen.availHeight);
  await button('Maximise or restore');
  await page.waitForFunction((w, h) => window.outerWidth === w && window.outerHeight === h, {}, ...normal);
  await button('Minimise');
  // A hidden page draws no frames: polled by time.
  await page.waitForFunction(() => document.visibilityState === 'hidden', { polling: 50 });
  await button('Close');
  assert.deepStrictEqual(await run.exited, { code: 0, signal: null });
});

test('files handed over at start are opened once the page is ready', async (t) => {
  if (!skipUnlessBuilt(t, ['clientReady'])) return;
  const run = await startUi(t, { launchOptions: { 'Zan_Carvester/openfiles': path.join(fixtures, 'game.vro') } });
  const { page } = run;
  await page.waitForFunction(() => zanUi.state.archives.length === 1, { timeout: 15000 });
  assert.strictEqual(await page.evaluate(() => zanUi.state.current.key), path.join(fixtures, 'game.vro'));
  assert.deepStrictEqual(await rowTitles(page), manifest.entries.map((e) => e.name));
});

test('the interface in Chinese', async (t) => {
  const run = await startUi(t, { publicOptions: { 'Zan_Carvester/appurl': 'client://zan_carvester/ui/index.htm?lang=zh' } });
  const { page } = run;
  assert.strictEqual(await page.evaluate(() => document.querySelector('.menu-button').textContent), '文件');
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  await selectEntry(page, '界面/按钮.img');
  assert.strictEqual(await page.evaluate(() => document.querySelector('.tabs button').textContent), '帧');
  await shot(run, 'chinese');
  assert.deepStrictEqual(run.errors, []);
});
