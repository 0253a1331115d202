'use strict';
// The page's side of the archive functions' benchmarks, run on the real
// program (offscreen, the test UI pack):
// 1. "zanka_FormatSubFilesList" of a 4999-entry archive, timed in the page
//    around the call (the bridge and the result's trip to the page
//    included), against the same list built in C++ alone (the headless
//    benchmark BrowseFunctions_benchmark, run in the same session). Goal:
//    the page has the whole list in under 50 ms.
// 2. "zanka_ExtractSubFiles" of every entry of a 1 GiB archive, timed in the
//    page from the call to its callback's final report (a report for every
//    entry, each answered by the page) and without a callback (the call
//    waits), against cp copying the same archive from the same cached file.
//    Goal: at least 0.9 times cp's throughput.
//
//   node tests/e2e/archive.bench.js          (ZAN_BUILD_DIR: the build, default build/default)
//
// BENCH_FOLDER chooses where the 1 GiB archive and the copies go (default:
// the system's temporary folder); it needs about 3 GiB.

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startProgram, waitForPage, root, buildDir } = require('./harness');

const ROUNDS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function listing(page) {
  const archive = path.join(buildDir, 'formats', 'fixtures', 'bench', 'bench.vro');
  const template = '<tr data-index="$INDEX$"><td>$NAME(htmlentities)$</td><td>$FILEEXT()$</td><td>$SIZE$</td>' +
                   '<td>$OFFSET$</td></tr>\n';
  const times = await page.evaluate((key, t, rounds) => {
    if (zan.zanka_ParseFile(key) !== 1) return null;
    const out = [];
    for (let i = 0; i < rounds * 6; ++i) {
      const start = performance.now();
      const list = zan.zanka_FormatSubFilesList(key, t);
      out.push(performance.now() - start);
      if (list.split('\n').length !== 5000) return null;
    }
    return out;
  }, archive, template, ROUNDS);
  if (!times) throw new Error('the listing failed');
  const cpp = execFileSync(path.join(buildDir, 'host', 'BrowseFunctions_benchmark'),
                           ['--benchmark_filter=CppList'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().match(/C\+\+ alone ([0-9.]+) ms/);
  console.log(`list of 4999 entries, medians: in the page ${median(times).toFixed(2)} ms (goal < 50 ms), ` +
              `C++ alone ${cpp ? cpp[1] : '?'} ms`);
}

async function extraction(page) {
  const dir = fs.mkdtempSync(path.join(process.env.BENCH_FOLDER || os.tmpdir(), 'zan-page-extract-'));
  try {
    execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'api', 'api_fixtures.py'), '--bench', dir]);
    const archive = path.join(dir, 'bench1g.vro');
    const out = path.join(dir, 'out');
    const copy = path.join(dir, 'copy.vro');
    const clean = () => {
      fs.rmSync(out, { recursive: true, force: true });
      fs.rmSync(copy, { force: true });
      execFileSync('sync');
    };
    const cpOnce = () => {
      const start = process.hrtime.bigint();
      execFileSync('cp', [archive, copy]);
      return Number(process.hrtime.bigint() - start) / 1e6;
    };
    if (await page.evaluate((key) => zan.zanka_ParseFile(key), archive) !== 1) throw new Error('no archive');
    cpOnce();
    clean();
    const cp = [], withCallback = [], waiting = [];
    let reports = 0;
    for (let round = 0; round < ROUNDS; ++round) {
      cp.push(cpOnce());
      clean();
      const timed = await page.evaluate((key, o) => new Promise((resolve) => {
        let count = 0;
        const start = performance.now();
        zan.zanka_ExtractSubFiles(key, '', o, 'EXTRACTPATH', (operation, status) => {
          ++count;
          if (status & 0x20000000) resolve({ ms: performance.now() - start, count, status });
          return 0;
        });
      }), archive, out);
      if (timed.status !== 0x20000000) throw new Error(`the extraction ended with ${timed.status}`);
      withCallback.push(timed.ms);
      reports += timed.count;
      clean();
      const blocking = await page.evaluate((key, o) => {
        const start = performance.now();
        const code = zan.zanka_ExtractSubFiles(key, '', o, 'EXTRACTPATH');
        return { ms: performance.now() - start, code };
      }, archive, out);
      if (blocking.code !== 0) throw new Error(`the extraction ended with ${blocking.code}`);
      waiting.push(blocking.ms);
      clean();
    }
    const c = median(cp), w = median(withCallback), b = median(waiting);
    console.log(`1 GiB in 2048 entries, medians: cp ${c.toFixed(0)} ms; from the page with a callback ` +
                `${w.toFixed(0)} ms (${reports / ROUNDS} reports a run), ratio ours / cp = ${(c / w).toFixed(2)}; ` +
                `without a callback ${b.toFixed(0)} ms, ratio ${(c / b).toFixed(2)} (goal >= 0.90)`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  const run = await startProgram();
  try {
    await waitForPage(run.page, () => document.readyState === 'complete');
    await listing(run.page);
    await extraction(run.page);
  } finally {
    await run.stop();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
