'use strict';
// The page's side of the frame import benchmark, run on the real program
// (offscreen, the test UI pack): "zanka_ModifyTextures" of the 300 frames of
// sprite/frames300.img from 300 PNG files of 128 x 128 pixels
// (tests/api/edit_fixtures.py --bench), the 15 MiB archive rebuilt and
// swapped in, timed in the page from the call to its callback's final report
// (every report answered by the page) and without a callback (the call
// waits), each run on a fresh copy of the archive opened beforehand, against
// the library's call alone with the same files (FrameFunctions_benchmark
// --library, run in the same session: with a callback answering each report
// at once, and without). Both prepare the pictures on the library's threads
// (up to 8); the library's one-thread figures are printed too. Goal: at most
// 1.1 times the library's time.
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

const ROUNDS = 5;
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
    const measure = async (withCallback) => {
      await importOnce(withCallback);  // the pictures and the program's code into the caches
      const times = [];
      for (let round = 0; round < ROUNDS; ++round) {
        const taken = await importOnce(withCallback);
        if (taken === null) throw new Error('the import failed');
        times.push(taken);
      }
      return median(times);
    };
    const withReports = await measure(true);
    const waiting = await measure(false);

    const library = execFileSync(path.join(buildDir, 'host', 'FrameFunctions_benchmark'), ['--library'],
                                 { env: { ...process.env, BENCH_FOLDER: dir } }).toString();
    // The first figures are those with the library's threads.
    const alone = (label) => Number((library.match(new RegExp(`${label}: ([0-9.]+) ms`)) || [])[1]);
    const libraryReports = alone('reports answered at once');
    const libraryQuiet = alone('no reports');
    console.log(`ModifyTextures of 300 frames, medians of ${ROUNDS} runs:`);
    console.log(`  the page, a callback answering every report: ${withReports.toFixed(1)} ms ` +
                `(${(withReports / libraryReports).toFixed(3)} x the library, goal <= 1.1)`);
    console.log(`  the page, no callback: ${waiting.toFixed(1)} ms ` +
                `(${(waiting / libraryQuiet).toFixed(3)} x the library, goal <= 1.1)`);
    console.log(`  library alone: ${libraryReports.toFixed(1)} ms with reports answered at once, ` +
                `${libraryQuiet.toFixed(1)} ms without`);
    console.log(library.slice(library.indexOf('ModifyTextures of 300 frames, one thread')).trimEnd());
  } finally {
    await run.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
