'use strict';
// End-to-end tests of the program's memory under files made to exhaust it:
// the real program with the default UI pack shows the frames of a sprite
// whose frames are 16000 x 16000 pixels (a 16 MB archive that asks for 1 GB
// a frame), and serves a 2.1 GB local file to the page. Memory is read
// from /proc: the peak resident size of the program's own process (VmHWM)
// and the resident size of the program with every process under it (the
// browser's helpers), sampled all along. A run that passes kStopAt is ended
// at once, so a failing test never takes the machine down with it.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startProgram, tempDir, root } = require('./harness');
const { watchMemory, inMB } = require('./processMemory');

const GB = 1 << 30;
// The program, its browser's helpers included, stays below this.
const kProgramLimit = 2 * GB;
const kStopAt = 4 * GB;
// What the program's pictures may take at once (RenderBudget::kDefaultBytes).
const kSchemeMemory = 512 * (1 << 20);
// A call of the page answers within this while the frames are asked for.
const kCallLimitMs = 1000;

// Each tile of the grid: "shown", or why its frame was not drawn, as the
// tile's tooltip says it once the tile has its reason.
async function tileStates(page) {
  await page.waitForFunction(() => [...document.querySelectorAll('.frame-grid .tile.failed .broken .why')]
    .every((why) => why.textContent), { timeout: 20000, polling: 50 });
  return page.evaluate(() => [...document.querySelectorAll('.frame-grid .tile')]
    .map((tile) => (tile.classList.contains('failed') ? tile.querySelector('.broken').title : 'shown')));
}

async function startUi(t, options) {
  const run = await startProgram({ pack: path.join(root, 'ui', 'pack'), ...options });
  t.after(() => run.stop());
  await run.page.setViewport({ width: 1200, height: 800 });
  await run.page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 20000 });
  return run;
}

// Opens an archive of `frames` frames of side x side pixels
// (huge_frames.py) at start, clicks its sprite as a user does, so that the grid asks for the
// frames in sight, and meanwhile keeps calling the program from the page,
// on that archive too. Gives the memory figures, the slowest calls (ms,
// timed in the page: a plain call, and one that needs the archive, which
// waits while a render holds it) and each tile's state once every tile has
// settled.
async function showFrames(t, side, frames) {
  const dir = tempDir(t, 'zan-e2e-frames-');
  execFileSync('/usr/bin/python3', [path.join(__dirname, 'huge_frames.py'), dir, String(side), String(frames)]);
  const archive = path.join(dir, 'huge.vro');
  const run = await startUi(t, { launchOptions: { 'Zan_Carvester/openfiles': archive } });
  const { page } = run;
  await page.waitForFunction(() => document.querySelector('.entry-row[title="sprite/huge.img"]'), { timeout: 20000 });

  const memory = watchMemory(run, kStopAt);
  await page.evaluate(() => {
    const row = document.querySelector('.entry-row[title="sprite/huge.img"]');
    row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
  });
  const calls = [];
  let settled = false;
  const settledTiles = page.waitForFunction(() => {
    const tiles = [...document.querySelectorAll('.frame-grid .tile')];
    return tiles.length > 0 &&
      tiles.every((tile) => tile.classList.contains('failed') || tile.querySelector('img').complete);
  }, { timeout: 120000, polling: 100 }).finally(() => { settled = true; });
  try {
    while (!settled) {
      calls.push(await page.evaluate((key) => {
        const start = performance.now();
        zan.version();
        const between = performance.now();
        zan.zanka_GetSubFileCount(key);
        return { plain: between - start, archive: performance.now() - between };
      }, archive));
    }
    await settledTiles;
  } catch (error) {
    if (!memory.killed()) throw error;  // else the page went with the program
  }
  const figures = memory.stop();
  assert.strictEqual(figures.killed, false, `the program passed ${inMB(kStopAt)}`);
  const tiles = await tileStates(page);
  await run.screenshot(`frames-${side}`);
  const slowest = (kind) => Math.max(...calls.map((call) => call[kind]));
  const result = { ...figures, calls: calls.length, plain: slowest('plain'), archive: slowest('archive'), tiles };
  console.log(`grid of ${side} x ${side} frames: program from ${inMB(figures.programStart)} to a peak of ` +
              `${inMB(figures.programPeak)}, with the browser's ` +
              `processes ${inMB(figures.treePeak)}; ${calls.length} calls, slowest ${result.plain.toFixed(1)} ms, ` +
              `on the archive ${result.archive.toFixed(1)} ms`);
  return result;
}

test('the frames of a sprite of 16000 x 16000 frames: the program stays small and its window answers', async (t) => {
  const shown = await showFrames(t, 16000, 16);
  assert.ok(shown.treePeak < kProgramLimit, `the program used ${inMB(shown.treePeak)}`);
  assert.ok(shown.calls > 0, 'no call was made');
  assert.ok(shown.plain < kCallLimitMs && shown.archive < kCallLimitMs, `calls took ${shown.plain}, ${shown.archive} ms`);
  // No frame of 1 GB is made: each tile says that its picture was refused
  // for the memory it needs.
  assert.ok(shown.tiles.length >= 16, `${shown.tiles.length} tiles`);
  for (const tile of shown.tiles) assert.match(tile, /too large to draw|more than the 512 MiB set aside for pictures/);
});

// Frames of 64 MB each, 1 GB in all (twice a frame while it is rendered
// and encoded), fit the scheme's memory of 512 MB a few at a time: every one
// is shown, the renders waiting for their turn, and the program's own
// process grows by no more than that memory (and what its browser side
// takes meanwhile). The browser's page process holds the pictures it shows
// decoded; that is its own. (A call on the archive waits while a render
// holds it, so only the plain call's time is held to the limit here.)
test('the frames of a sprite of 4096 x 4096 frames are all shown, within the scheme\'s memory', async (t) => {
  const shown = await showFrames(t, 4096, 16);
  const growth = shown.programPeak - shown.programStart;
  assert.ok(growth < kSchemeMemory + 128 * (1 << 20), `the program's process grew by ${inMB(growth)}`);
  assert.ok(shown.calls > 0 && shown.plain < kCallLimitMs, `a call took ${shown.plain} ms`);
  assert.ok(shown.tiles.length >= 16, `${shown.tiles.length} tiles`);
  assert.deepStrictEqual(new Set(shown.tiles), new Set(['shown']));
});

test('a local file of 2.1 GB goes to the page as it is read, never whole in memory', async (t) => {
  const dir = tempDir(t, 'zan-e2e-big-file-');
  const big = path.join(dir, 'big.bin');
  const size = 2100 * 1000 * 1000;
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, size);  // sparse: costs no disk
  const run = await startProgram();
  t.after(() => run.stop());
  const memory = watchMemory(run, kStopAt);
  // The page reads the first 256 MB and the size the answer announces.
  const read = await run.page.evaluate((url) => new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    request.responseType = 'arraybuffer';
    request.onprogress = (event) => {
      if (event.loaded < 256 * 1000 * 1000) return;
      request.abort();
      resolve({ loaded: event.loaded, total: event.total });
    };
    request.onerror = () => resolve('failed');
    request.onload = () => resolve({ loaded: request.response.byteLength, total: request.response.byteLength });
    request.send();
  }), `client://zan_carvester/file/${encodeURIComponent(big)}`);
  const figures = memory.stop();
  console.log(`2.1 GB local file: program peak ${inMB(figures.programPeak)}`);
  assert.ok(read !== 'failed' && read.loaded >= 256 * 1000 * 1000, `the page read ${JSON.stringify(read)}`);
  assert.strictEqual(read.total, size, 'the answer announces the whole size');
  assert.ok(figures.programPeak < GB / 2, `the program used ${inMB(figures.programPeak)}`);
});
