'use strict';
// The page's side of the frame import benchmark, run on the real program
// (offscreen, the test UI pack): "zanka_ModifyTextures" of the 300 frames of
// sprite/frames300.img from 300 PNG files of 128 x 128 pixels
// (tests/api/edit_fixtures.py --bench), the 15 MiB archive rebuilt and
// swapped in, timed in the page from the call to its callback's final report
// (every report answered by the page) and without a callback (the call
// waits), each run on a fresh copy of the archive opened beforehand, against
// the library's call alone on the same files (FrameFunctions_benchmark
// --library: with a callback answering each report at once, and without),
// the two taking turns in every round so that both see the machine alike.
// Both prepare the pictures on the library's threads (up to 8). Goal: at
// most 1.1 times the library's time.
//
//   node tests/e2e/edit.bench.js          (ZAN_BUILD_DIR: the build, default build/default)
//
// BENCH_FOLDER chooses where the files go (default: the system's temporary
// folder).

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startProgram, root, buildDir } = require('./harness');

const ROUNDS = 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const dir = fs.mkdtempSync(path.join(process.env.BENCH_FOLDER || os.tmpdir(), 'zan-page-import-'));
  const run = await startProgram();
  try {
    execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'api', 'edit_fixtures.py'), '--bench', dir]);
    const source = path.join(dir, 'frames300.vro');
    const archive = path.join(dir, 'work.vro');
    const pictures = path.join(dir, 'pictures');
    const { page } = run;
    await page.waitForFunction(() => document.readyState === 'complete', { timeout: 10000 });

    // One import: a fresh copy opened, then the call timed in the page.
    const importOnce = async (withCallback) => {
      fs.copyFileSync(source, archive);
      execFileSync('sync');
      return page.evaluate((key, folder, callback) => new Promise((resolve) => {
        if (zan.zanka_ParseFile(key) !== 1) resolve(null);
        const start = performance.now();
        const done = (ok) => {
          const taken = performance.now() - start;
          zan.zanka_CloseFile(key);
          resolve(ok ? taken : null);
        };
        if (!callback) {
          done(zan.zanka_ModifyTextures(key, 'sprite/frames300.img', '', folder) === 0);
          return;
        }
        zan.zanka_ModifyTextures(key, 'sprite/frames300.img', '', folder, 0, '', (operation, status) => {
          if ((status & 0x20000000) !== 0) done(status === 0x20000000);
          return 0;
        });
      }), archive, pictures, withCallback);
    };
    const library = () => {
      const text = execFileSync(path.join(buildDir, 'host', 'FrameFunctions_benchmark'), ['--library', dir]).toString();
      const figure = (label) => Number((text.match(new RegExp(`${label}: ([0-9.]+) ms`)) || [])[1]);
      return [figure('reports answered at once'), figure('no reports')];
    };
    // A first round fills the caches.
    await importOnce(true);
    await importOnce(false);
    library();
    const times = { reports: [], waiting: [], libraryReports: [], libraryQuiet: [] };
    for (let round = 0; round < ROUNDS; ++round) {
      const withReports = await importOnce(true);
      const waiting = await importOnce(false);
      if (withReports === null || waiting === null) throw new Error('the import failed');
      const [reports, quiet] = library();
      times.reports.push(withReports);
      times.waiting.push(waiting);
      times.libraryReports.push(reports);
      times.libraryQuiet.push(quiet);
    }
    const m = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
    console.log(`ModifyTextures of 300 frames, pictures prepared on the library's threads, medians of ${ROUNDS} rounds:`);
    console.log(`  the page, a callback answering every report: ${m.reports.toFixed(1)} ms ` +
                `(${(m.reports / m.libraryReports).toFixed(3)} x the library, goal <= 1.1)`);
    console.log(`  the page, no callback: ${m.waiting.toFixed(1)} ms ` +
                `(${(m.waiting / m.libraryQuiet).toFixed(3)} x the library, goal <= 1.1)`);
    console.log(`  library alone: ${m.libraryReports.toFixed(1)} ms with reports answered at once, ` +
                `${m.libraryQuiet.toFixed(1)} ms without`);
  } finally {
    await run.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
