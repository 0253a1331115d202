'use strict';
// End-to-end tests of the default UI pack: the real program offscreen with
// the pack of ui/pack, driven through its DevTools port as a user would
// (keys, clicks, dialogs answered from a file, uiSession.js), on the
// archives of ui_fixtures.py. Files written are checked with Python
// (Pillow, pngcheck, the archive checker of tests/).

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { startProgram, root } = require('../../tests/e2e/harness');
const {
  sleep, here, pack, work, fixtures, manifest, python, copyFixture, DEFAULT_SIZE, MINIMUM_SIZE,
  startUi, press, openByDialog, rowTitles, selectEntry, outcome, waitThumbnails, tileSizes, pixelOf, menuCommand,
  clickButton, checker, checkSprite, showTab, waitViewer, chooseFolderAndExtract, chooseMode, downloadInto, shot,
  statusText, serveHttp, setField,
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
  // In the window of the default size the frame controls take one line.
  const navLines = await page.evaluate(() => new Set([...document.querySelectorAll('.viewer .nav > *')].map((control) => {
    const box = control.getBoundingClientRect();
    return Math.round(box.top + box.height / 2);
  })).size);
  assert.strictEqual(navLines, 1);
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
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#2 / 8');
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
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#8 / 8');
  await shot(run, 'viewer');

  // The animated preview steps through the frames until it is paused.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#3 / 8', { polling: 10 });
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
  await outcome(page, /Extracted 7 entries of game\.vro into .*\. One entry was skipped\.$/);
  python([path.join(here, 'check_outputs.py'), 'entries', path.join(entriesOut, 'game'), path.join(fixtures, 'manifest.json'),
    'data/table.bin']);

  await selectEntry(page, 'sprite/character/hero.img');
  await press(page, 'Control', 'Shift', 'KeyE');
  await chooseMode(page, 'Frames as pictures');
  await page.evaluate(() => [...document.querySelectorAll('.dialog .segmented button')].find((b) => b.textContent === 'All frames').click());
  const framesOut = path.join(work, 'out-frames');
  await chooseFolderAndExtract(run, framesOut);
  await outcome(page, /Extracted the frames of hero\.img from game\.vro into /);
  // The folder named is the one that holds the pictures.
  const heroFolder = path.join(framesOut, 'game', 'sprite', 'character', 'hero.img');
  assert.strictEqual(await statusText(page), `Extracted the frames of hero.img from game.vro into ${heroFolder}.`);
  const pngs = [...Array(manifest.hero.frames).keys()].map((i) => path.join(heroFolder, `${i}.png`));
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
  await outcome(page, /Extraction of bench\.vro cancelled/);
  await shot(run, 'extract-cancelled');
  const written = Number(python([path.join(here, 'check_outputs.py'), 'complete', out, String(entrySize)]).trim());
  assert.ok(written >= 199 && written < 4999, `${written} files written`);
  // The message counts the files as they are on the disk.
  assert.strictEqual(await statusText(page), `Extraction of bench.vro cancelled (the ${written} files written are complete).`);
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
  await page.waitForFunction(() => /Checked the 4 files/.test(document.querySelector('.task-progress .what').textContent), { timeout: 15000 });
  // Paths below the list's folder, written with '/' (the list holds '\').
  assert.deepStrictEqual(await states(),
    [['a.txt', 'as listed'], ['b.txt', 'size differs'], ['c.txt', 'missing'], ['sub/d.txt', 'as listed']]);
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
  assert.deepStrictEqual(await states(), [['script/readme.txt', 'written'], ['no/such.img', 'not unpacked']]);
  const readme = manifest.entries.find((e) => e.name === 'script/readme.txt');
  assert.strictEqual(require('crypto').createHash('sha256').update(fs.readFileSync(path.join(out, 'script', 'readme.txt'))).digest('hex'), readme.sha256);
  assert.ok(!fs.existsSync(path.join(out, 'no', 'such.img')));
  await closeTool();
  assert.deepStrictEqual(run.errors, []);
});

test('downloads the files named, with progress, and shows which failed', async (t) => {
  const bodies = { '/big.bin': Buffer.alloc(300000, 7), '/small.bin': Buffer.from('small') };
  const handler = (request, response) => {
    const body = bodies[request.url];
    if (!body) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Length': body.length });
    response.end(body);
  };
  const base = await serveHttp(t, handler);
  const run = await startUi(t);
  const { page } = run;
  const out = path.join(work, 'out-download');
  await downloadInto(run, [`${base}/big.bin`, `${base}/missing.bin`, `${base}/small.bin`], out);
  const rows = await page.evaluate(() => [...document.querySelectorAll('.result-row')]
    .map((row) => [row.querySelector('.path').textContent, row.querySelector('.state').textContent]));
  assert.deepStrictEqual(rows, [[`${base}/big.bin`, 'done'], [`${base}/missing.bin`, 'failed'], [`${base}/small.bin`, 'done']]);
  // The count of files through: all three.
  assert.strictEqual(await page.evaluate(() => document.querySelector('.task-progress .line span:last-child').textContent), '3 / 3');
  assert.ok(fs.readFileSync(path.join(out, 'big.bin')).equals(bodies['/big.bin']));
  assert.ok(fs.readFileSync(path.join(out, 'small.bin')).equals(bodies['/small.bin']));
  assert.ok(!fs.existsSync(path.join(out, 'missing.bin')));
  assert.deepStrictEqual(run.errors, []);
});

test('renames and deletes entries, after asking', async (t) => {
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
  await setField(page, '.frame-panel input.field', '7');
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
  const ID_YES = 6;
  run.answer(ID_YES);
  await clickButton(page, '.dialog footer', 'Merge');
  await page.waitForSelector('.dialog .name-list');
  assert.strictEqual(await page.evaluate(() => document.querySelector('.dialog .name-list').textContent), 'game.vro: sprite/effect/spark.img');
  await clickButton(page, '.dialog footer', 'Merge and empty');
  await outcome(page, /Merged 2 sources into 按钮.img/);
  assert.match(run.log(), /界面\/按钮\.img, the entry merged into, has one frame; the longest source has 12 frames/);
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

// The question about changes not applied yet: its title and the changes it
// lists, once it is shown.
async function leaveQuestion(page) {
  await page.waitForSelector('.dialog .name-list');
  return page.evaluate(() => ({
    title: document.querySelector('.dialog h3').textContent,
    changes: [...document.querySelectorAll('.dialog .name-list > div')].map((d) => d.textContent),
  }));
}

async function answerLeave(page, label) {
  await clickButton(page, '.dialog footer', label);
  await page.waitForFunction(() => !document.querySelector('.dialog'));
}

test('archives of the same name: told apart in the sidebar, and the viewer draws the sprites of one opened while it shows another', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  // The file is in the recent list, but open: the list has nothing to say.
  assert.strictEqual(await page.evaluate(() => document.querySelector('.sidebar .recent').textContent), 'Recent');
  await selectEntry(page, 'sprite/character/hero.img');
  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);

  const copy = copyFixture('game.vro');
  await openByDialog(run, [copy], 2);
  const names = await page.evaluate(() => [...document.querySelectorAll('.sidebar .side-item .name')].map((n) => n.textContent));
  assert.deepStrictEqual(names, [`game.vro${path.basename(fixtures)}`, `game.vro${path.basename(path.dirname(copy))}`]);
  await selectEntry(page, 'sprite/effect/spark.img');
  await waitViewer(page, 32, 32);
  await shot(run, 'same-names');
  assert.deepStrictEqual(run.errors, []);
});

test('the palette editor at the default and the minimum size: every colour and the colour editor can be reached', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'palettes.img')]);
  await showTab(page, 'Palettes');
  await page.waitForFunction(() => document.querySelectorAll('.palette-card').length === 4);
  for (const size of [DEFAULT_SIZE, MINIMUM_SIZE]) {
    await page.setViewport(size);
    // The last colour of the first palette, chosen: its editor opens in the card.
    await page.evaluate(() => [...document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch:not(.add)')].pop().click());
    await page.waitForSelector('.colour-editor');
    const cards = await page.evaluate(() => {
      const pane = document.querySelector('.palettes');
      return [...document.querySelectorAll('.palette-card')].map((card) => {
        const swatches = [...card.querySelectorAll('.swatch')];
        const bottom = card.getBoundingClientRect().bottom;
        const editor = card.querySelector('.colour-editor');
        // Everything inside the card, and the card's end in the pane's sight once scrolled to.
        const inside = swatches.every((s) => s.getBoundingClientRect().bottom <= bottom + 0.5) &&
          (!editor || editor.getBoundingClientRect().bottom <= bottom + 0.5);
        card.scrollIntoView({ block: 'end' });
        const reached = card.getBoundingClientRect().bottom <= pane.getBoundingClientRect().bottom + 1.5;
        return { swatches: swatches.length, inside, reached, editor: Boolean(editor) };
      });
    });
    assert.deepStrictEqual(cards, [0, 1, 2, 3].map((i) => ({ swatches: 257, inside: true, reached: true, editor: i === 0 })));
    await page.evaluate(() => document.querySelector('.colour-editor').scrollIntoView({ block: 'center' }));
    await shot(run, size === MINIMUM_SIZE ? 'palettes-minimum' : 'palettes');
  }
  assert.deepStrictEqual(run.errors, []);
});

test('changes not applied yet are asked about before leaving the entry, the archive or the program', async (t) => {
  const archive = copyFixture('game.vro');
  const run = await startUi(t);
  const { page } = run;
  const hero = 'sprite/character/hero.img';
  const palettes = () => page.evaluate((key, name) => zan.zanka_GetSubFileInfo(key, name, 'IMGPALETTE'), archive, hero);
  const changeColour = async (hex) => {
    await page.waitForSelector('.palette-card .swatch');
    await page.evaluate(() => document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch')[2].click());
    await page.evaluate((value) => {
      const field = document.querySelector('.colour-editor input.mono');
      field.value = value;
      field.dispatchEvent(new Event('change'));
    }, hex);
    await page.waitForFunction(() => document.querySelector('.palette-card .badge.warn')?.textContent === 'changed');
  };
  await openByDialog(run, [archive]);
  await selectEntry(page, hero);
  const before = await palettes();
  await showTab(page, 'Palettes');
  await changeColour('FF00FF00');
  // Another tab keeps the change.
  await showTab(page, 'Viewer');
  await showTab(page, 'Palettes');
  await page.waitForFunction(() => document.querySelector('.palette-card .badge.warn')?.textContent === 'changed');

  // Another entry: asked; staying keeps the entry and its change.
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('.entry-row')].find((r) => r.title === 'data/table.bin');
    row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
  });
  assert.deepStrictEqual(await leaveQuestion(page), { title: 'Apply the changes to hero.img?', changes: ['Colours of palette 1'] });
  await shot(run, 'unapplied-question');
  await answerLeave(page, 'Stay');
  assert.strictEqual(await page.evaluate(() => zanUi.state.current.currentEntry().path), hero);
  assert.ok(await page.$('.palette-card .badge.warn'));

  // Closing the archive: asked; applying writes the change, then it closes.
  await press(page, 'Control', 'KeyW');
  await leaveQuestion(page);
  await answerLeave(page, 'Apply');
  await page.waitForFunction(() => zanUi.state.archives.length === 0);
  const applied = before.map((colours, i) => (i === 0 ? colours.map((c, j) => (j === 2 ? 0xff00ff00 : c)) : colours));
  checkSprite(archive, 0, { version: 6, palettes: applied, nodes: Array(manifest.hero.frames).fill({ x: 10 }) });

  // A key point moved in the viewer: the next frame asks; discarding drops it.
  await openByDialog(run, [archive]);
  await selectEntry(page, hero);
  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);
  await setField(page, '.frame-panel input.field', '7');
  const next = () => page.evaluate(() => document.querySelector('.viewer .nav button[title^="Next frame"]').click());
  await next();
  assert.deepStrictEqual(await leaveQuestion(page), { title: 'Apply the changes to hero.img?', changes: ['Key point of frame 1'] });
  await answerLeave(page, 'Stay');
  assert.strictEqual(await page.evaluate(() => document.querySelector('.viewer .nav .where').textContent), '#1 / 8');
  await next();
  await leaveQuestion(page);
  await answerLeave(page, 'Discard');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#2 / 8');

  // The program: its close asks; staying keeps it running, discarding closes it.
  await showTab(page, 'Palettes');
  await changeColour('FF0000FF');
  const closeButton = () => page.evaluate(() => {
    setTimeout(() => document.querySelector('.window-buttons button[title="Close"]').click(), 0);
  });
  await closeButton();
  await run.waitForLog(/the page keeps the window open/);
  await leaveQuestion(page);
  await answerLeave(page, 'Stay');
  assert.doesNotMatch(run.log(), /Closing: waiting for the workers/);
  await closeButton();
  await leaveQuestion(page);
  // The window may go before the click's evaluation answers: click after it.
  await page.evaluate(() => setTimeout(() => [...document.querySelectorAll('.dialog footer button')]
    .find((b) => b.textContent === 'Discard').click(), 0));
  assert.deepStrictEqual(await run.exited, { code: 0, signal: null });
  checkSprite(archive, 0, { version: 6, palettes: applied, nodes: Array(manifest.hero.frames).fill({ x: 10 }) });
  assert.deepStrictEqual(run.errors, []);
});

// The characters of an element's text after which a line ends.
function lineEnds(page, selector) {
  return page.evaluate((which) => {
    const cell = document.querySelector(which);
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    const chars = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        chars.push({ char: node.data[i], top: range.getBoundingClientRect().top });
      }
    }
    return chars.filter((c, i) => i + 1 < chars.length && chars[i + 1].top > c.top + 2).map((c) => c.char);
  }, selector);
}

test('layout: the hex view, a frame that cannot be drawn, the filter, menus before dialogs, narrow panes', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  const hexClipped = () => page.evaluate(() => {
    const dump = document.querySelector('.info .hexdump');
    return dump.scrollWidth - dump.clientWidth;
  });
  await selectEntry(page, 'data/table.bin');
  await page.waitForSelector('.info .hexdump');
  assert.strictEqual(await hexClipped(), 0);
  await page.setViewport(MINIMUM_SIZE);
  await page.waitForFunction(() => document.querySelector('.info .hexdump').textContent.startsWith('00000000  00 01 02 03 04 05 06 07  '));
  assert.strictEqual(await hexClipped(), 0);
  await shot(run, 'hex-minimum');

  // A path in a narrow column breaks after its folders, not inside a name.
  await page.evaluate(() => document.querySelector('.workspace').style.setProperty('--entries-width', '520px'));
  await selectEntry(page, 'sprite/character/hero.img');
  await showTab(page, 'Details');
  const fullPath = '.info tr:nth-child(2) td:last-child';
  assert.strictEqual(await page.evaluate((cell) => document.querySelector(cell).textContent, fullPath), 'sprite/character/hero.img');
  assert.deepStrictEqual(await lineEnds(page, fullPath), ['/', '/']);
  await shot(run, 'details-narrow');
  await page.evaluate(() => document.querySelector('.workspace').style.removeProperty('--entries-width'));

  // The panel beside the viewer's picture, folded away at this size, shows
  // with its button and scrolls to its last button.
  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);
  await page.waitForSelector('.viewer.folded');
  await page.evaluate(() => document.querySelector('.viewer .panel-button').click());
  const lastAction = await page.evaluate(() => {
    const panel = document.querySelector('.frame-panel');
    panel.scrollTop = panel.scrollHeight;
    const button = [...panel.querySelectorAll('button')].pop();
    const pane = document.querySelector('.detail').getBoundingClientRect();
    const box = button.getBoundingClientRect();
    return { text: button.textContent,
      shown: box.height > 0 && box.bottom <= Math.min(pane.bottom, panel.getBoundingClientRect().bottom) + 0.5 };
  });
  assert.deepStrictEqual(lastAction, { text: 'Import PNG pictures into frames…', shown: true });
  await shot(run, 'viewer-minimum');

  // A 2 x 2 frame that cannot be drawn: the words get a box of their own.
  await openByDialog(run, [path.join(fixtures, 'undrawable.img')], 2);
  await page.waitForSelector('.viewer .stage .failed');
  const failure = await page.evaluate(() => {
    const text = document.querySelector('.viewer .stage .failed');
    const range = document.createRange();
    range.selectNodeContents(text);
    const stage = document.querySelector('.viewer .stage').getBoundingClientRect();
    const box = text.getBoundingClientRect();
    return { width: box.width, inside: box.left >= stage.left && box.right <= stage.right,
      words: text.textContent.split(' ').length, lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size };
  });
  assert.ok(failure.inside && failure.width >= 120 && failure.lines < failure.words, JSON.stringify(failure));
  await shot(run, 'undrawable');
  await page.setViewport(DEFAULT_SIZE);

  // The filter shows one clear button: with the page's own hidden, nothing
  // is drawn at the end of the field.
  await press(page, 'Control', 'KeyF');
  await page.keyboard.type('hero');
  await page.waitForFunction(() => zanUi.state.current.view.query === 'hero');
  await page.evaluate(() => { document.querySelector('.search .clear').style.visibility = 'hidden'; });
  const end = await page.evaluate(() => {
    const field = document.querySelector('.search input').getBoundingClientRect();
    return { x: field.right - 64, y: field.top + 4, width: 60, height: field.height - 8 };
  });
  const endShot = path.join(work, 'filter-end.png');
  await page.screenshot({ path: endShot, clip: end });
  python([path.join(here, 'check_outputs.py'), 'plain', endShot]);
  await page.evaluate(() => { document.querySelector('.search .clear').style.visibility = ''; });

  // A menu item that opens a system dialog (which holds the page) runs once
  // the page has been drawn without the menu.
  await page.evaluate(() => {
    window.menuGone = 0;
    window.lastFrame = 0;
    const frames = () => {
      window.lastFrame = performance.now();
      requestAnimationFrame(frames);
    };
    requestAnimationFrame(frames);
    document.addEventListener('click', (event) => {
      if (event.target.closest('.menu .item')) window.menuGone = performance.now();
    }, true);
    const fileDialog = zan.fileDialog;
    zan.fileDialog = (...args) => {
      window.atDialog = { menu: Boolean(document.querySelector('.menu')), drawnSince: window.lastFrame > window.menuGone };
      return fileDialog(...args);
    };
  });
  await menuCommand(page, 'Tools', 'Check a file list');
  await page.waitForFunction(() => window.atDialog);
  assert.deepStrictEqual(await page.evaluate(() => window.atDialog), { menu: false, drawnSince: true });
  assert.deepStrictEqual(run.errors, []);
});

test('merge sources: the selection of this archive only, in the order the user sets', async (t) => {
  const archive = copyFixture('game.vro');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  // Another open archive with an entry of its own selected.
  await openByDialog(run, [path.join(fixtures, 'spark.img')], 2);
  await page.evaluate(() => document.querySelector('.sidebar .side-item').click());
  await selectEntry(page, manifest.htmlName);
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('.entry-row')].find((r) => r.title === '界面/按钮.img');
    row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, ctrlKey: true }));
  });
  await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === '界面/按钮.img');
  await menuCommand(page, 'Edit', 'Merge sprites into this entry');
  await page.waitForSelector('.dialog .name-list .source');
  const sources = () => page.evaluate(() => [...document.querySelectorAll('.dialog .name-list .source')].map((d) => d.title));
  const own = 'This entry\'s own frames (界面/按钮.img)';
  const html = `game.vro: ${manifest.htmlName}`;
  assert.deepStrictEqual(await sources(), [own, html]);
  await clickButton(page, '.dialog', 'Add selected entries');
  assert.deepStrictEqual(await sources(), [own, html]);
  // The entry's own frames moved on top of the other source.
  await page.evaluate(() => document.querySelector('.dialog .name-list .source button[title^="Move down"]').click());
  assert.deepStrictEqual(await sources(), [html, own]);
  await shot(run, 'merge-order');
  await clickButton(page, '.dialog footer', 'Merge');
  await outcome(page, /Merged 2 sources into 按钮.img/);
  await showTab(page, 'Viewer');
  await waitViewer(page, 12, 12);
  // Both are 12 x 12 tiles at the same key point: the one on top shows.
  assert.deepStrictEqual(await pixelOf(page, 5, 5), [240, 160, 40, 255]);
  assert.deepStrictEqual(run.errors, []);
});

test('small things: one numbering, arrow keys through frames, the last folder, prompts that ask, a language switch that keeps the view', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  // Frames, links, colours and entries count from 1, as palettes do.
  await selectEntry(page, 'sprite/ui/button.img');
  await waitThumbnails(page, 3);
  assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('.frame-grid .tile')]
    .sort((a, b) => a.dataset.frame - b.dataset.frame).map((tile) => [tile.querySelector('.index').textContent, tile.querySelector('.link-mark').textContent])),
  [['#1', ''], ['#2', ''], ['#3', '→ 1']]);
  await selectEntry(page, 'sprite/character/hero.img');
  await showTab(page, 'Palettes');
  await page.evaluate(() => document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch')[2].click());
  assert.strictEqual(await page.evaluate(() => document.querySelector('.colour-editor .muted').textContent), 'Colour 3');
  await showTab(page, 'Details');
  assert.strictEqual(await page.evaluate(() => document.querySelector('.info tr:nth-child(3) td:last-child').textContent), '1');

  // The arrows step through the frames once the viewer is chosen, also
  // while the entry list has the keys.
  const where = () => page.evaluate(() => document.querySelector('.viewer .nav .where').textContent);
  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);
  assert.strictEqual(await where(), '#1 / 8');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#2 / 8');
  await page.evaluate(() => document.querySelector('.entry-list').focus());
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#3 / 8');
  assert.strictEqual(await page.evaluate(() => zanUi.state.current.currentEntry().path), 'sprite/character/hero.img');

  // A language switch draws the page again, as it was.
  await page.evaluate(() => zanUi.state.current.view.selected.add(7));
  await menuCommand(page, 'View', '中文');
  await page.waitForFunction(() => document.body.dataset.ready === '1' && document.querySelector('.menu-button')?.textContent === '文件' &&
    document.querySelector('.viewer .nav .where'));
  assert.deepStrictEqual(await page.evaluate(() => ({
    entry: zanUi.state.current.currentEntry().path,
    selected: [...zanUi.state.current.view.selected].sort(),
    tab: document.querySelector('.tabs button.active').textContent,
    frame: document.querySelector('.viewer .nav .where').textContent,
  })), { entry: 'sprite/character/hero.img', selected: [0, 7], tab: '查看器', frame: '#3 / 8' });
  await menuCommand(page, '视图', 'English');
  await page.waitForFunction(() => document.body.dataset.ready === '1' && document.querySelector('.menu-button')?.textContent === 'File');

  // The replace dialog opens where the last file was chosen, and its
  // prompt asks.
  await selectEntry(page, 'script/readme.txt');
  run.answer(path.join(fixtures, 'replacement.txt'));
  await menuCommand(page, 'Edit', 'Replace entry from a file');
  await page.waitForSelector('.dialog footer');
  const dialogs = run.log().match(/\[INFO\]Dialog: files, .*/g);
  assert.match(dialogs[dialogs.length - 1], new RegExp(`folder "${fixtures}/"`));
  assert.strictEqual(await page.evaluate(() => document.querySelector('.dialog .body p').textContent),
    `Replace the content of script/readme.txt with the file ${path.join(fixtures, 'replacement.txt')}?`);
  await clickButton(page, '.dialog footer', 'Cancel');
  assert.deepStrictEqual(run.errors, []);
});

test('a quiet terminal: without ZAN_DEBUG a run writes nothing a user does not need', async (t) => {
  // As a user starts it: no debug output, and the sound system's own
  // choice of device (which on a machine without a sound card has much to say).
  const run = await startUi(t, { env: { ZAN_DEBUG: '', SDL_AUDIODRIVER: '' },
    launchOptions: { 'Zan_Carvester/openfiles': path.join(fixtures, 'game.vro') } });
  const { page } = run;
  await page.waitForFunction(() => zanUi.state.archives.length === 1);
  await selectEntry(page, 'sound/beep.wav');
  await selectEntry(page, 'sprite/character/hero.img');
  await showTab(page, 'Viewer');
  await waitViewer(page, 40, 48);
  await page.evaluate(() => setTimeout(() => document.querySelector('.window-buttons button[title="Close"]').click(), 0));
  assert.deepStrictEqual(await run.exited, { code: 0, signal: null });
  // The browser announces the DevTools port the tests asked for, and only that.
  assert.strictEqual(run.log().replace(/^DevTools listening on ws:\S+$/m, '').trim(), '');
});
