'use strict';
// How fast the interface shows what it opens, on the real program
// (offscreen, the default UI pack), each against the same script calls made
// without drawing anything, in the same run:
// 1. From the call that opens a 4999-entry archive (Ctrl+O, the dialog
//    answered) to the entry list drawn on screen (the next frame after the
//    rows are in the page). Peer: "zanka_ParseFile" and
//    "zanka_FormatSubFilesList" with the same template. Goal: under 300 ms.
// 2. From choosing a 300-frame sprite to its grid of thumbnails visible
//    (every tile in sight has its picture, rendered afresh: the render cache
//    is emptied first; the fixture's link frames cannot be drawn and end as
//    such). Peers: "zanka_FormatImgNodesList" and the palette
//    query alone; and those plus loading the same pictures into images
//    that are not in the page (nothing drawn). Goal: under 1 s.
//
//   node ui/e2e/ui.bench.js       (ZAN_BUILD_DIR: the build, default build/default)

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startProgram, root } = require('../../tests/e2e/harness');

const ROUNDS = 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

async function openList(page, archive) {
  return page.evaluate(async (key, rounds) => {
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const ui = [];
    const calls = [];
    zan.fileDialog = () => [key];
    for (let i = 0; i < rounds; i++) {
      const start = performance.now();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', ctrlKey: true, bubbles: true }));
      await nextFrame();
      ui.push(performance.now() - start);
      if (zanUi.state.current?.entries.length !== 4999 || !document.querySelector('.entry-list .entry-row')) return null;
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'w', ctrlKey: true, bubbles: true }));
      await nextFrame();

      const bare = performance.now();
      zan.zanka_ParseFile(key);
      const text = zan.zanka_FormatSubFilesList(key, zanUi.templates.entries);
      calls.push(performance.now() - bare);
      zan.zanka_CloseFile(key);
      if (text.split('\n').length !== 5000) return null;
    }
    return { ui, calls };
  }, archive, ROUNDS);
}

async function frameGrid(page, sprite) {
  return page.evaluate(async (key, rounds) => {
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const select = (position) => {
      const row = document.querySelectorAll('.entry-list .entry-row')[position];
      row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    };
    // A picture loaded but never put in the page.
    const read = (url) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth);
      image.onerror = () => resolve(0);
      image.src = url;
    });
    zan.fileDialog = () => [key];
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', ctrlKey: true, bubbles: true }));
    await nextFrame();
    const ui = [];
    const calls = [];
    const fetched = [];
    let shown = 0;
    for (let i = 0; i < rounds; i++) {
      // A fresh generation gives the pictures fresh addresses, and the
      // emptied render cache makes the program draw them again.
      zan.clearSchemeCaches();
      zanUi.state.current.forget(zanUi.state.current.entries[0]);
      await nextFrame();
      const start = performance.now();
      select(0);
      const fresh = `g=${zanUi.state.current.generation}`;
      for (;;) {
        await new Promise((resolve) => setTimeout(resolve, 2));
        const images = [...document.querySelectorAll('.frame-grid .tile img')].filter((img) => img.src.endsWith(fresh));
        // A picture that cannot be drawn (this sprite's links lead to frame 0,
        // a link to itself) is complete without a size.
        if (images.length && images.every((img) => img.complete)) break;
        if (performance.now() - start > 20000) return null;
      }
      await nextFrame();
      ui.push(performance.now() - start);
      shown = document.querySelectorAll('.frame-grid .tile img').length;
      const urls = [...document.querySelectorAll('.frame-grid .tile img')].map((img) => img.src);

      const bare = performance.now();
      const frames = zan.zanka_FormatImgNodesList(key, '\u00070', zanUi.templates.frames);
      zan.zanka_GetSubFileInfo(key, '\u00070', 'IMGPALETTE');
      calls.push(performance.now() - bare);
      if (frames.split('\r').length !== 301) return null;

      zan.clearSchemeCaches();
      const again = performance.now();
      zan.zanka_FormatImgNodesList(key, '\u00070', zanUi.templates.frames);
      zan.zanka_GetSubFileInfo(key, '\u00070', 'IMGPALETTE');
      await Promise.all(urls.map((url) => read(`${url}&fetch=${i}`)));
      fetched.push(performance.now() - again);
    }
    return { ui, calls, fetched, shown };
  }, sprite, ROUNDS);
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-ui-bench-'));
  const run = await startProgram({ pack: path.join(root, 'ui', 'pack') });
  try {
    execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'fixtures', 'vro_fixtures.py'), '--bench', dir]);
    await run.page.setViewport({ width: 1200, height: 800 });
    await run.page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 20000 });
    const list = await openList(run.page, path.join(dir, 'bench.vro'));
    if (!list) throw new Error('the 4999-entry archive did not open as expected');
    const listUi = median(list.ui);
    const listCalls = median(list.calls);
    console.log(`open a 4999-entry archive to the list on screen, medians of ${ROUNDS}: interface ${ms(listUi)} ` +
                `(goal < 300 ms), the script calls alone ${ms(listCalls)}, ratio ${(listUi / listCalls).toFixed(2)}`);
    const grid = await frameGrid(run.page, path.join(dir, 'frames300.img'));
    if (!grid) throw new Error('the 300-frame sprite did not show as expected');
    const gridUi = median(grid.ui);
    const gridCalls = median(grid.calls);
    const gridFetched = median(grid.fetched);
    console.log(`300-frame sprite to its thumbnails in sight (${grid.shown} pictures, rendered afresh), medians of ` +
                `${ROUNDS}: interface ${ms(gridUi)} (goal < 1000 ms), the script calls alone ${ms(gridCalls)} ` +
                `(ratio ${(gridUi / gridCalls).toFixed(1)}), the calls and the same pictures loaded without drawing ` +
                `${ms(gridFetched)} (ratio ${(gridUi / gridFetched).toFixed(2)})`);
  } finally {
    await run.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
