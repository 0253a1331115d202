'use strict';
// Whole-archive extraction from the interface, on the real program
// (offscreen, the default UI pack): Extract > Extract whole archive, the
// folder filled in, Extract clicked, timed in the page from the click to
// the status line's "Extracted ..." (every entry reported to the page, the
// status bar kept up to date meanwhile). Each against, in the same run:
// - the same call without a callback ("zanka_ExtractSubFiles" with the same
//   options, the call waiting for the worker): the extraction itself;
// - cp: "cp -r" of the extracted folder (the same files written) for the
//   archive of small entries, "cp" of the archive file for the 1 GiB one.
// Every run starts from an empty output folder with the written data
// synced, and reads the archive from the page cache, as cp does.
// 1. 4999 entries of 4 to 6 KiB (24 MB). Goal: 1000 entries a second or more.
// 2. The 1 GiB archive of 2048 entries of the extraction benchmark. Goal:
//    at least 0.4 of cp's throughput.
// The program copies entries with a few threads (formats/extract), cp with one.
//
//   node ui/e2e/extract.bench.js     (ZAN_BUILD_DIR: the build, default build/default;
//                                     BENCH_FOLDER: where the 1.1 GiB of files go)

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startProgram, root } = require('../../tests/e2e/harness');

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 5;
const PYTHON = '/usr/bin/python3';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timed(run) {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// Opens the archive as a user does (Ctrl+O, the dialog answered).
async function open(page, key) {
  await page.evaluate(async (archive) => {
    zan.fileDialog = () => [archive];
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'o', ctrlKey: true, bubbles: true }));
  }, key);
  await page.waitForFunction((archive) => zanUi.state.current?.key === archive, {}, key);
}

// One extraction of the whole current archive into folder from the
// interface; the milliseconds from the click on Extract to the status
// line's report of the end.
async function fromInterface(page, folder) {
  await page.evaluate(() => {
    const button = [...document.querySelectorAll('.menu-button')].find((b) => b.textContent === 'Extract');
    button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
  });
  await page.waitForSelector('.menu .item');
  await page.evaluate(() => [...document.querySelectorAll('.menu .item')]
    .find((item) => item.textContent.startsWith('Extract whole archive')).click());
  await page.waitForSelector('.dialog .choice');
  const result = await page.evaluate((target) => new Promise((resolve) => {
    const input = [...document.querySelectorAll('.dialog input.field')].find((field) => field.type === 'text');
    input.value = target;
    // The line is emptied first: the end of a round says what the last one said.
    const message = document.querySelector('.statusbar .message span');
    message.textContent = '';
    const ended = (text) => {
      observer.disconnect();
      clearTimeout(timer);
      resolve({ ms: performance.now() - start, text });
    };
    const observer = new MutationObserver(() => {
      if (/^Extract(ed|ion)/.test(message.textContent)) ended(message.textContent);
    });
    observer.observe(message, { subtree: true, childList: true, characterData: true });
    const timer = setTimeout(() => ended('no end within 10 minutes'), 600000);
    const start = performance.now();
    [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Extract').click();
  }), folder);
  if (!/^Extracted/.test(result.text)) throw new Error(`the extraction ended with: ${result.text}`);
  return result.ms;
}

// The same extraction without a callback: the call waits for the worker.
async function withoutCallback(page, key, folder) {
  const result = await page.evaluate((archive, target) => {
    const start = performance.now();
    const code = zan.zanka_ExtractSubFiles(archive, '', target, 'VRONAMEDIR&EXTRACTPATH');
    return { ms: performance.now() - start, code };
  }, key, folder);
  if (result.code !== 0) throw new Error(`the extraction ended with ${result.code}`);
  return result.ms;
}

async function measure(page, key, entries, out, cp) {
  const clean = () => {
    fs.rmSync(out, { recursive: true, force: true });
    execFileSync('sync');
  };
  await open(page, key);
  await fromInterface(page, out);  // warms the page cache and the page
  clean();
  const ui = [], bare = [], peer = [];
  for (let round = 0; round < ROUNDS; ++round) {
    ui.push(await fromInterface(page, out));
    clean();
    bare.push(await withoutCallback(page, key, out));
    peer.push(cp());
    clean();
  }
  return { ui: median(ui), bare: median(bare), cp: median(peer), entries };
}

(async () => {
  const dir = fs.mkdtempSync(path.join(process.env.BENCH_FOLDER || os.tmpdir(), 'zan-ui-extract-bench-'));
  const run = await startProgram({ pack: path.join(root, 'ui', 'pack') });
  try {
    execFileSync(PYTHON, [path.join(root, 'ui', 'e2e', 'ui_fixtures.py'), '--bench', dir]);
    execFileSync(PYTHON, [path.join(root, 'tests', 'api', 'api_fixtures.py'), '--bench', dir]);
    await run.page.setViewport({ width: 1200, height: 800 });
    await run.page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 20000 });
    const out = path.join(dir, 'out');

    // cp -r of what the interface wrote, kept aside from the rounds.
    const small = path.join(dir, 'small4999.vro');
    const tree = path.join(dir, 'tree');
    await open(run.page, small);
    await withoutCallback(run.page, small, tree);
    const treeCopy = path.join(dir, 'tree-copy');
    const copyTree = () => {
      const ms = timed(() => execFileSync('cp', ['-r', tree, treeCopy]));
      fs.rmSync(treeCopy, { recursive: true, force: true });
      return ms;
    };
    const a = await measure(run.page, small, 4999, out, copyTree);
    console.log(`4999 entries of 4-6 KiB (24 MB), medians of ${ROUNDS}: from the interface ${a.ui.toFixed(0)} ms, ` +
                `${(a.entries / a.ui * 1000).toFixed(0)} entries/s (goal >= 1000); the call without a callback ` +
                `${a.bare.toFixed(0)} ms (ratio ${(a.bare / a.ui).toFixed(2)}); cp -r of the same files ` +
                `${a.cp.toFixed(0)} ms (ratio ${(a.cp / a.ui).toFixed(2)})`);

    const big = path.join(dir, 'bench1g.vro');
    const copy = path.join(dir, 'copy.vro');
    const copyArchive = () => {
      const ms = timed(() => execFileSync('cp', [big, copy]));
      fs.rmSync(copy, { force: true });
      return ms;
    };
    const b = await measure(run.page, big, 2048, out, copyArchive);
    console.log(`1 GiB in 2048 entries, medians of ${ROUNDS}: from the interface ${b.ui.toFixed(0)} ms, ` +
                `ratio cp / ours = ${(b.cp / b.ui).toFixed(2)} (goal >= 0.40); cp ${b.cp.toFixed(0)} ms; ` +
                `the call without a callback ${b.bare.toFixed(0)} ms (ratio cp / it = ${(b.cp / b.bare).toFixed(2)})`);
  } finally {
    await run.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
