'use strict';
// Runs the real program for end-to-end tests: offscreen, with a UI pack in a
// program folder of its own, and drives its page over the DevTools port with
// puppeteer-core.
//
//   const run = await startProgram({ pack: 'tests/e2e/pack' });
//   const value = await run.page.evaluate(() => zan.version());
//   await waitForPage(run.page, () => window.done);   // polls the page
//   await run.waitForLog(/Page ready/);                // the program's output
//   await run.screenshot('name');   // build/e2e-shots/name.png
//   await run.stop();               // always: also ends a program that hangs
//
// Every run gets fresh temporary folders (program folder with the program
// linked in, "public.pin" and the pack; runtime folder with the fixed
// hand-off; settings; the desktop's data folder), removed by stop().
// Programs still running when node exits are killed.
//
// The suites run side by side on a busy machine: every wait here is for an
// event (a page condition, a line of output, the program's end), with a
// deadline far beyond what a loaded machine needs (kPatience), never a fixed
// pause.

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { connectToPage, sleep } = require('./devtools');

const root = path.resolve(__dirname, '..', '..');
const buildDir = process.env.ZAN_BUILD_DIR || path.join(root, 'build', 'default');
const programPath = path.join(buildDir, 'host', 'Zan_Carvester');
const pinTool = path.join(buildDir, 'host', 'zan_pin_tool');
const shotsDir = path.join(buildDir, 'e2e-shots');
const packPassword = 'e2e-secret';
const running = new Set();
// How long any wait may take before it counts as a failure.
const kPatience = 60000;

process.on('exit', () => {
  for (const child of running) {
    try { process.kill(child.pid, 'SIGKILL'); } catch (e) { /* gone */ }
  }
});

// A port on this machine that nobody listens on (for now).
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}


function privateDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o700);
  return dir;
}

// The program in folder: a hard link where the file system allows it (the
// program finds its options beside its own file), else a copy.
function placeProgram(folder) {
  const target = path.join(folder, 'Zan_Carvester');
  try { fs.linkSync(programPath, target); } catch (e) { fs.copyFileSync(programPath, target); }
  fs.chmodSync(target, 0o755);
  return target;
}

// Gives the folder and everything in it to user ({ uid, gid }).
function chownTree(folder, user) {
  fs.chownSync(folder, user.uid, user.gid);
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const inside = path.join(folder, entry.name);
    if (entry.isDirectory()) chownTree(inside, user);
    else fs.lchownSync(inside, user.uid, user.gid);
  }
}

function pinArgs(options) {
  return Object.entries(options).map(([key, value]) => `${key}=${value.replace(/\n/g, '\\n')}`);
}

// options:
//   pack: folder of the UI pack's files (default: the test pack)
//   publicOptions: more "public.pin" options ({ 'Zan_Carvester/accesswebs': '...' })
//   launchOptions: options of the hand-off ({ 'Zan_Carvester/openfiles': '...' })
//   env: more environment
//   user: { uid, gid } to run the program as, when the tests run as root: its
//     folders, a home folder of its own and the hand-off become that user's
async function startProgram(options = {}) {
  const pack = options.pack || path.join(__dirname, 'pack');
  const programDir = privateDir('zan-e2e-program-');
  const runtimeDir = privateDir('zan-e2e-runtime-');
  const configDir = privateDir('zan-e2e-config-');
  const { user } = options;
  const homeDir = user ? privateDir('zan-e2e-home-') : null;
  const ids = user ? { uid: user.uid, gid: user.gid } : {};
  const dataDir = user ? path.join(homeDir, 'data') : privateDir('zan-e2e-data-');
  fs.mkdirSync(path.join(programDir, 'uipaks'));
  execFileSync('zip', ['-q', '-r', '-X', '-D', '-P', packPassword, path.join(programDir, 'uipaks', 'test.zpk'), '.'],
               { cwd: pack });
  execFileSync(pinTool, ['file', path.join(programDir, 'public.pin'), '0x5C3E8A17', ...pinArgs({
    'Zan_Carvester/appurl': 'client://zan_carvester/ui/index.htm',
    'Zan_Carvester/uipaks/folder': 'uipaks',
    'Zan_Carvester/uipaks/filename': '*.zpk',
    'Zan_Carvester/uipaks/key': packPassword,
    'Zan_Carvester/name': 'zan_carvester',
    'Zan_Carvester/extension': 'zan_carvester.js',
    ...(options.publicOptions || {}),
  })]);
  const port = await freePort();
  const env = {
    ...process.env,
    QT_QPA_PLATFORM: 'offscreen',
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    SDL_AUDIODRIVER: 'dummy',
    ZAN_NONINTERACTIVE: '1',
    ZAN_DEBUG: '1',
    XDG_RUNTIME_DIR: runtimeDir,
    XDG_CONFIG_HOME: configDir,
    ...(user ? { HOME: homeDir, XDG_CACHE_HOME: path.join(homeDir, 'cache') } : {}),
    XDG_DATA_HOME: dataDir,
    ...(options.env || {}),
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  if (user) for (const dir of [programDir, runtimeDir, configDir, homeDir]) chownTree(dir, user);
  execFileSync(pinTool, ['handoff', ...pinArgs(options.launchOptions || {})], { env, ...ids });

  const program = placeProgram(programDir);
  const child = spawn(program, options.args || [], { env, stdio: ['ignore', 'pipe', 'pipe'], ...ids });
  running.add(child);
  let log = '';
  const logWaits = new Set();
  const onOutput = (chunk) => {
    log += chunk;
    for (const wait of logWaits) wait();
  };
  child.stdout.on('data', onOutput);
  child.stderr.on('data', onOutput);
  // The program has ended with 'exit'; its output is all read with 'close',
  // which a process it started may put off by holding the pipes, so that
  // wait is bounded.
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => {
    let timer = null;
    const ended = () => {
      clearTimeout(timer);
      running.delete(child);
      for (const wait of logWaits) wait();
      resolve({ code, signal });
    };
    timer = setTimeout(ended, 5000);
    child.once('close', ended);
  }));

  const run = {
    child, programDir, dataDir, port, exited,
    log: () => log,
    page: null,
    browser: null,
    // Resolves with the output once it matches pattern; fails when the
    // program ends or the deadline passes first.
    waitForLog(pattern, timeoutMs = kPatience) {
      return new Promise((resolve, reject) => {
        const check = () => {
          if (pattern.test(log)) {
            finish();
            resolve(log);
          } else if (child.exitCode !== null || child.signalCode !== null) {
            finish();
            reject(new Error(`the program ended before its output matched ${pattern}:\n${log}`));
          }
        };
        const timer = setTimeout(() => {
          finish();
          reject(new Error(`no output matched ${pattern} within ${timeoutMs} ms:\n${log}`));
        }, timeoutMs);
        const finish = () => {
          clearTimeout(timer);
          logWaits.delete(check);
        };
        logWaits.add(check);
        check();
      });
    },
    async screenshot(name) {
      fs.mkdirSync(shotsDir, { recursive: true });
      const file = path.join(shotsDir, `${name}.png`);
      await run.page.screenshot({ path: file });
      return file;
    },
    // Resolves with the program's { code, signal } once it has ended, or
    // with 'hung' when it has not ended within timeoutMs.
    async waitForExit(timeoutMs = kPatience) {
      let timer;
      const hung = new Promise((resolve) => { timer = setTimeout(() => resolve('hung'), timeoutMs); });
      const result = await Promise.race([exited, hung]);
      clearTimeout(timer);
      return result;
    },
    // Asks the program to close (as the window's close button does) and
    // waits for it; kills it when it does not end in time.
    async stop(timeoutMs = kPatience) {
      if (run.browser) run.browser.disconnect();
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
        const result = await exited;
        clearTimeout(timer);
        run.result = result;
      }
      for (const dir of [programDir, runtimeDir, configDir, homeDir, dataDir]) {
        if (dir) fs.rmSync(dir, { recursive: true, force: true });
      }
      return run.result;
    },
  };
  try {
    await connect(run, options.expectedUrl || 'client://');
  } catch (error) {
    await run.stop();
    error.message += `\nprogram output:\n${log}`;
    throw error;
  }
  return run;
}

async function connect(run, urlPrefix) {
  const ended = () => (run.child.exitCode !== null ? `the program ended with ${run.child.exitCode}` : null);
  ({ browser: run.browser, page: run.page } = await connectToPage(run.port, urlPrefix, Date.now() + 2 * kPatience, ended));
}

// A folder of its own for test t, removed after it.
function tempDir(t, prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The program started for test t (options as startProgram's) with its page
// loaded; stopped after the test.
async function openPage(t, options) {
  const run = await startProgram(options);
  t.after(() => run.stop());
  await waitForPage(run.page, () => document.readyState === 'complete');
  return run;
}

// What the program answers the page at url, read with XMLHttpRequest (the
// browser's fetch() does not take the program's scheme): its bytes, or
// 'failed'.
function pageRead(page, url) {
  return page.evaluate((u) => new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', u);
    request.responseType = 'arraybuffer';
    request.onload = () => resolve(Array.from(new Uint8Array(request.response)));
    request.onerror = () => resolve('failed');
    request.send();
  }), url);
}

// pageRead's answer as text.
const asText = (bytes) => (Array.isArray(bytes) ? Buffer.from(bytes).toString('utf8') : bytes);

// The archive of tests/api/api_fixtures.py (game.vro and each entry's bytes)
// in a folder of its own, removed after test t, with an output folder
// beside it.
function makeArchiveFixtures(t) {
  const dir = tempDir(t, 'zan-e2e-archive-');
  execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'api', 'api_fixtures.py'), path.join(dir, 'in')]);
  return { dir, archive: path.join(dir, 'in', 'game.vro'), out: path.join(dir, 'out') };
}

// Waits until predicate(arg) holds in the page.
function waitForPage(page, predicate, arg, timeoutMs = kPatience) {
  return page.waitForFunction(predicate, { timeout: timeoutMs, polling: 50 }, arg);
}

// Installs window.reports and the page function record(), which keeps each
// report's seven values and answers with window.answer(report) (0 without).
async function recordReports(page) {
  await page.evaluate(() => {
    window.reports = [];
    window.record = function (operation, status, subject, index, target, done, total) {
      const report = { operation, status, subject, index, target, done, total };
      window.reports.push(report);
      return window.answer ? window.answer(report) : 0;
    };
  });
}

// The reports up to the final one of operation (status bit 0x20000000).
async function finalReports(page, operation) {
  await waitForPage(page, (op) => window.reports.some((r) => r.operation === op && (r.status & 0x20000000) !== 0),
                    operation);
  return page.evaluate((op) => window.reports.filter((r) => r.operation === op), operation);
}

module.exports = {
  startProgram, openPage, waitForPage, recordReports, finalReports, pageRead, asText, tempDir, makeArchiveFixtures,
  chownTree, sleep, root, buildDir, kPatience, freePort,
};
