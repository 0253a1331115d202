'use strict';
// End-to-end tests of the main program: the real program offscreen with the
// test UI pack, driven through its DevTools port.

const test = require('node:test');
const assert = require('node:assert');
const crypto = require('crypto');
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const {
  startProgram, openPage, waitForPage, pageRead, asText, tempDir, makeArchiveFixtures, sleep, root, kPatience,
} = require('./harness');

const md5 = (data) => crypto.createHash('md5').update(data).digest('hex');
const sha256 = (data) => crypto.createHash('sha256').update(data).digest('hex');
const FINAL = 0x20000000;

test('the page gets its native functions, and a call that is not handled gives undefined', async (t) => {
  const run = await openPage(t);
  const answers = await run.page.evaluate(() => ({
    functions: Object.keys(zan).length,
    closeNumber: zan.zanka_CloseFile(5),
    tooFew: typeof zan.getOption(),
    bridgeGlobals: Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__zan')).length,
  }));
  assert.deepStrictEqual(answers, { functions: 80, closeNumber: false, tooFew: 'undefined', bridgeGlobals: 3 });
  const shot = await run.screenshot('start-page');
  assert.ok(fs.statSync(shot).size > 1000);
});

test('each kind of answer, and the files of the launch once after clientReady', async (t) => {
  const dir = tempDir(t, 'zan-e2e-kinds-');
  const list = path.join(dir, 'files.txt');
  fs.writeFileSync(list, `[AutoCheck]\n"big.bin" ${md5('big')} 3000000000 1\n`);
  const run = await openPage(t, { launchOptions: { 'Zan_Carvester/openfiles': '/tmp/a.vro\n/tmp/b.vro' } });
  const { page } = run;
  const answers = await page.evaluate((l) => ({
    int: zan.version(),
    negative: zan.zanka_ParseFile(7),
    bool: window.clientReadyAnswer,
    undefined: typeof zan.getOption('no such option'),
    stored: zan.setOption('e2e', 'value \u4E2D \uD83D\uDE00 "q" \\'),
    string: zan.getOption('e2e'),
    // An array of arrays of strings and numbers, one of them above 2^31.
    arrays: zan.zanka_UnpackListFile(l, '\\BIG.bin'),
  }), list);
  assert.deepStrictEqual(answers, {
    int: 320,
    negative: -1,
    bool: true,
    undefined: 'undefined',
    stored: true,
    string: 'value \u4E2D \uD83D\uDE00 "q" \\',
    arrays: [['\\big.bin', 3000000000, 0, 1, md5('big').toUpperCase()]],
  });

  // The launch's files reach the page after clientReady. Calls after that
  // hand nothing more: a worker's report, posted after them, comes after
  // anything they could have handed over.
  await waitForPage(page, () => window.openedFiles.length > 0);
  await page.evaluate(() => {
    zan.clientReady();
    zan.version();
    window.lastReport = null;
    zan.zanka_ExtractSubFiles('/not/open.vro', '', '/tmp', 'EXTRACTPATH', (operation, status) => {
      window.lastReport = status;
      return 0;
    });
  });
  await waitForPage(page, () => window.lastReport !== null);
  assert.deepStrictEqual(await page.evaluate(() => [window.openedFiles, window.openedAfterReady]),
                         [['/tmp/a.vro\n/tmp/b.vro'], true]);
});

test('a worker reports to the page one report at a time, and the page\'s answers steer it', async (t) => {
  const { archive, out } = makeArchiveFixtures(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  // Skip a.img (answer 1), extract the others (0). While the page holds a
  // report, the worker waits: the entries after it are not written yet.
  const started = await page.evaluate((key, o) => {
    window.reports = [];
    const answers = { 'a.img': 1, 'b.img': 0, 'text.txt': 0 };
    return zan.zanka_ExtractSubFiles(key, 'a.img, b.img, text.txt', o, 'EXTRACTPATH', (...values) => {
      const [, status, subject] = values;
      const later = ['a.img', 'b.img', 'text.txt'].slice(window.reports.length + 1);
      window.reports.push({ values, laterWritten: later.filter((name) => zan.pathExisted(`${o}/${name}`)) });
      return status & 0x20000000 ? 0 : answers[subject];
    });
  }, archive, out);
  assert.strictEqual(started, true);
  await waitForPage(page, () => window.reports.some((r) => r.values[1] & 0x20000000));
  const reports = await page.evaluate(() => window.reports);
  assert.deepStrictEqual(reports.slice(0, 3).map((r) => [r.values[2], r.values[5], r.values[6], r.laterWritten]),
                         [['a.img', 1, 3, []], ['b.img', 2, 3, []], ['text.txt', 3, 3, []]]);
  assert.deepStrictEqual(reports.slice(3).map((r) => r.values[1]), [FINAL]);
  assert.deepStrictEqual(fs.readdirSync(out).sort(), ['b.img', 'text.txt']);
  for (const name of ['b.img', 'text.txt']) {
    assert.deepStrictEqual(fs.readFileSync(path.join(out, name)), fs.readFileSync(path.join(archive, '..', name)));
  }
});

test('client URLs serve UI files to every page and local files to the program\'s own', async (t) => {
  const dir = tempDir(t, 'zan-e2e-files-');
  const local = path.join(dir, 'local file.bin');
  fs.writeFileSync(local, Buffer.from([0, 1, 2, 250, 255]));
  const run = await startProgram();
  t.after(() => run.stop());
  const enc = encodeURIComponent;
  const result = {
    css: asText(await pageRead(run.page, 'client://ZAN_CARVESTER/UI/style//MAIN.CSS')).includes('font-family'),
    missing: (await pageRead(run.page, 'client://zan_carvester/ui/missing.htm')).length,
    local: await pageRead(run.page, `client://zan_carvester/file/${enc(local)}`),
    notOpen: await pageRead(run.page, `client://zan_carvester/file/${enc('/no/archive.vro')}/entry`),
  };
  assert.deepStrictEqual(result, { css: true, missing: 26, local: [0, 1, 2, 250, 255], notOpen: 'failed' });
});

test('client URLs serve a frame of an open archive rendered as a picture', async (t) => {
  const { archive } = makeArchiveFixtures(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  // Frame i of sprite/twelve.img is 2 x 2 pixels of red 20 * i, green 255,
  // blue 0, opaque. The page shows frames 5 and 11 and reads their pixels.
  const frameUrl = (frame) => `client://zan_carvester/file/${encodeURIComponent(archive)}/` +
                              `${encodeURIComponent('sprite/twelve.img')}/${frame}.png`;
  const seen = await page.evaluate((urls) => Promise.all(urls.map((url) => new Promise((resolve) => {
    const picture = new Image();
    picture.onload = () => {
      const shown = document.getElementById('picture');
      if (!shown.querySelector('img')) shown.textContent = '';
      shown.append(picture);
      const canvas = document.createElement('canvas');
      canvas.width = picture.naturalWidth;
      canvas.height = picture.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(picture, 0, 0);
      resolve({ size: [canvas.width, canvas.height], pixel: Array.from(context.getImageData(1, 1, 1, 1).data) });
    };
    picture.onerror = () => resolve('failed');
    picture.src = url;
    picture.style.cssText = 'width:96px;height:96px;image-rendering:pixelated;margin:4px';
  }))), [frameUrl(5), frameUrl(11), frameUrl(12)]);
  assert.deepStrictEqual(seen, [
    { size: [2, 2], pixel: [100, 255, 0, 255] },
    { size: [2, 2], pixel: [220, 255, 0, 255] },
    'failed',
  ]);
  await run.screenshot('rendered-frames');
});

test('pages that accesswebs admits get no native functions and no local files', async (t) => {
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<html><head><title>outside</title></head><body>outside page</body></html>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const port = server.address().port;
  const dir = tempDir(t, 'zan-e2e-files-');
  const secret = path.join(dir, 'secret.txt');
  fs.writeFileSync(secret, 'secret');
  const run = await openPage(t, {
    publicOptions: { 'Zan_Carvester/accesswebs': 'http://localhost/.*\nhttp://127\\.0\\.0\\.1:\\d+/allowed/.*' },
  });
  const { page } = run;
  // Not admitted: handed to the system (which a headless run leaves alone),
  // and the page stays.
  await page.evaluate((p) => { location.href = `http://127.0.0.1:${p}/elsewhere/`; }, port);
  await run.waitForLog(/Opened with the system -> http:\/\/127\.0\.0\.1:\d+\/elsewhere\//);
  assert.match(page.url(), /^client:\/\/zan_carvester\/ui\//);
  assert.strictEqual(await page.evaluate(() => typeof zan.version), 'function');
  // Admitted: shown, but without the program's functions.
  await Promise.all([
    page.waitForNavigation({ timeout: kPatience }),
    page.evaluate((p) => { location.href = `http://127.0.0.1:${p}/allowed/page.htm`; }, port),
  ]);
  const outside = await page.evaluate(() => ({
    title: document.title,
    zan: typeof window.zan,
    globals: Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__zan')).length,
  }));
  outside.local = await pageRead(page, `client://zan_carvester/file/${encodeURIComponent(secret)}`);
  outside.ui = asText(await pageRead(page, 'client://zan_carvester/ui/style/main.css')).includes('font-family');
  assert.deepStrictEqual(outside, { title: 'outside', zan: 'undefined', globals: 0, local: 'failed', ui: true });
});

test('a page that cannot load is replaced by the error page', async (t) => {
  const run = await startProgram();
  t.after(() => run.stop());
  await run.page.evaluate(() => { location.href = 'client://zan_carvester/file'; });
  await waitForPage(run.page, () => document.title === 'Load Failed');
  assert.strictEqual(await run.page.evaluate(() => document.body.innerText.trim()), 'Load Failed');
});

test('closing ends the program cleanly', async () => {
  const run = await startProgram();
  const result = await run.stop();
  assert.deepStrictEqual(result, { code: 0, signal: null });
  assert.match(run.log(), /Closing: workers ended, archives closed/);
});

// An archive of the given entries, written with the fixture builder's
// pieces: each entry is { name, text } or { name, size } (size bytes of a
// pattern). Its bytes follow the index in entry order; offsets gives where
// each entry's bytes begin.
function writeArchive(t, entries) {
  const dir = tempDir(t, 'zan-e2e-close-');
  const archive = path.join(dir, 'in', 'archive.vro');
  fs.mkdirSync(path.dirname(archive));
  execFileSync('/usr/bin/python3', ['-c', `
import json, sys
sys.path.insert(0, sys.argv[1])
import vro_fixtures as vf
entries = json.loads(sys.argv[3])
sizes = [len(e["text"].encode()) if "text" in e else e["size"] for e in entries]
block = vf.pattern(1 << 20, 5)
with open(sys.argv[2], 'wb') as f:
    f.write(vf.VRO_MAGIC + vf.u32(len(entries)))
    offset = 20 + vf.RECORD * len(entries)
    for entry, size in zip(entries, sizes):
        f.write(vf.u32(offset, size) + vf.name_field(entry["name"], False))
        offset += size
    for entry, size in zip(entries, sizes):
        if "text" in entry:
            f.write(entry["text"].encode())
            continue
        while size:
            n = min(size, len(block))
            f.write(block[:n])
            size -= n
`, path.join(root, 'tests', 'fixtures'), archive, JSON.stringify(entries)]);
  const offsets = [];
  let offset = 20 + 264 * entries.length;
  for (const entry of entries) {
    offsets.push(offset);
    offset += entry.text !== undefined ? Buffer.byteLength(entry.text) : entry.size;
  }
  return { dir, archive, offsets };
}

// Asks the program to close from the callback of a worker's report, so that
// the close begins while the worker runs (the worker goes on once the page
// has answered, which needs the window's event loop, so a close that
// blocked it would keep the worker waiting), then waits for the program's
// end: a clean one, after the worker.
// The worker is started by the page's call of name with args and a
// callback; the close is asked for at report number quitAt.
async function closeFromReport(run, name, args, quitAt) {
  assert.strictEqual(await run.page.evaluate((n, a, at) => {
    let reports = 0;
    return zan[n](...a, (operation, status) => {
      if (!(status & 0x20000000) && ++reports === at) zan.quit();
      return 0;
    });
  }, name, args, quitAt), true);
  assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null });
  assert.match(run.log(), /Closing: waiting for the workers[\s\S]*Closing: workers ended, archives closed/);
}

test('the window closes while a worker copies: the worker finishes first', async (t) => {
  const size = 256 << 20;
  const { dir, archive, offsets } = writeArchive(t, [{ name: 'big.bin', size }]);
  const out = path.join(dir, 'out');
  const run = await openPage(t);
  assert.strictEqual(await run.page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  // The entry's one report comes before its copy.
  await closeFromReport(run, 'zanka_ExtractSubFiles', [archive, 'big.bin', out, 'EXTRACTPATH'], 1);
  // The whole entry is there, and nothing else.
  assert.deepStrictEqual(fs.readdirSync(out), ['big.bin']);
  const source = fs.readFileSync(archive).subarray(offsets[0]);
  assert.strictEqual(sha256(fs.readFileSync(path.join(out, 'big.bin'))), sha256(source));
});

// Once the window has begun closing no worker starts, of any kind, with a
// callback or without: the page's calls answer false, the worker that runs
// finishes, and the program ends.
test('no worker starts once the window has begun closing', async (t) => {
  const { dir, archive } = writeArchive(t, [{ name: 'big.bin', size: 64 << 20 }, { name: 'small.txt', text: 'x' }]);
  const out = path.join(dir, 'out');
  const late = path.join(dir, 'late');
  const run = await openPage(t);
  assert.strictEqual(await run.page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  const started = await run.page.evaluate((key, o, l) => new Promise((resolve) => {
    zan.zanka_ExtractSubFiles(key, 'big.bin', o, 'EXTRACTPATH', (operation, status) => {
      if (status & 0x20000000) return 0;
      zan.quit();
      zan.version();  // answered once the window has taken the close request
      resolve([
        zan.zanka_ExtractSubFiles(key, 'small.txt', l, 'EXTRACTPATH', () => 0),
        zan.zanka_ExtractSubFiles(key, 'small.txt', l, 'EXTRACTPATH'),
        zan.zanka_ModifyTextures(key, 'small.txt', '', '/none.png', 0, '', () => 0),
        zan.addDownloadTask('http://127.0.0.1:9/x', l, '', () => 0),
      ]);
      return 0;
    });
  }), archive, out, late);
  assert.deepStrictEqual(started, [false, false, false, false]);
  assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null });
  assert.deepStrictEqual(fs.readdirSync(out), ['big.bin']);
  assert.strictEqual(fs.existsSync(late), false);
});

// A worker edits archive A and waits for the page's answer to its first
// report; meanwhile the page asks for 50 frames of A, a page file and an
// archive B. Nothing of that waits for the worker: A's frames answer "busy",
// the page's calls on A answer their failure value at once, and the page
// file and B answer within 100 ms. The worker's report is answered and the
// edit completes.
test('a worker that waits for the page freezes neither the page\'s calls nor its files', async (t) => {
  const { dir, archive } = makeArchiveFixtures(t);
  const other = path.join(dir, 'other.vro');
  fs.copyFileSync(archive, other);
  const source = path.join(dir, 'replacement.txt');
  fs.writeFileSync(source, 'replaced text');
  const run = await openPage(t);
  const { page } = run;
  const opened = await page.evaluate((a, b) => [zan.zanka_ParseFile(a), zan.zanka_ParseFile(b)], archive, other);
  assert.deepStrictEqual(opened, [1, 1]);
  const measured = await page.evaluate((a, b, replacement) => new Promise((resolve) => {
    const frameUrl = (i) => `client://zan_carvester/file/${encodeURIComponent(a)}/` +
                            `${encodeURIComponent('sprite/twelve.img')}/${i % 12}?LINEARDODGE=${i}`;
    // Each frame request's answer and when it came, from the first report on.
    const readFrame = (url, since) => new Promise((done) => {
      const request = new XMLHttpRequest();
      request.open('GET', url);
      request.onload = () => done({ text: request.responseText, ms: performance.now() - since });
      request.onerror = () => done({ text: 'failed', ms: performance.now() - since });
      request.send();
    });
    const timed = (work) => {
      const start = performance.now();
      const value = work();
      return { value, ms: performance.now() - start };
    };
    const m = {};
    let frames = null;
    let answeredAt = 0;
    zan.zanka_ReplaceSubFile(a, 'text.txt', replacement, (operation, status) => {
      if (status & 0x20000000) {
        m.final = { status, ms: performance.now() - answeredAt };
        Promise.all(frames).then((answers) => {
          m.frames = { busy: answers.filter((f) => f.text === 'busy').length,
                       slowest: Math.max(...answers.map((f) => f.ms)) };
          resolve(m);
        });
        return 0;
      }
      if (frames) return 0;
      // The worker holds A and waits for this answer.
      const since = performance.now();
      frames = [];
      for (let i = 0; i < 50; ++i) frames.push(readFrame(frameUrl(i), since));
      m.ui = timed(() => {
        const request = new XMLHttpRequest();
        // A URL of its own, so that the browser's cache cannot answer for the program.
        request.open('GET', `client://zan_carvester/ui/style/main.css?at=${since}`, false);
        request.send();
        return request.responseText.includes('font-family');
      });
      m.callB = timed(() => zan.zanka_GetSubFileCount(b));
      m.callA = timed(() => zan.zanka_GetSubFileCount(a));
      answeredAt = performance.now();
      return 0;
    });
  }), archive, other, source);
  const ms = (value) => `${value.toFixed(1)} ms`;
  t.diagnostic(`page file ${ms(measured.ui.ms)}, call on B ${ms(measured.callB.ms)}, ` +
               `call on A ${ms(measured.callA.ms)}, frames of A all answered within ${ms(measured.frames.slowest)}, ` +
               `final report ${ms(measured.final.ms)} after the answer`);
  assert.strictEqual(measured.ui.value, true);
  assert.strictEqual(measured.callB.value, 6);
  assert.strictEqual(measured.callA.value, undefined);
  assert.ok(measured.ui.ms < 100, `the page file took ${measured.ui.ms} ms`);
  assert.ok(measured.callB.ms < 100, `the call on B took ${measured.callB.ms} ms`);
  assert.ok(measured.callA.ms < 100, `the call on A took ${measured.callA.ms} ms`);
  assert.strictEqual(measured.frames.busy, 50);
  assert.strictEqual(measured.final.status, 0x20000000);
  assert.strictEqual(await page.evaluate((a) => zan.zanka_GetSubFileCount(a), archive), 6);
  const entry = `client://zan_carvester/file/${encodeURIComponent(archive)}/text.txt`;
  assert.strictEqual(asText(await pageRead(page, entry)), 'replaced text');
});

// The test pack with the extension's declarations at the top level of its
// script, as extension scripts written for other packs may have them: a
// page that runs the script holds every function, and their source names
// the bridge.
function packWithTopLevelDeclarations(t) {
  const dir = tempDir(t, 'zan-e2e-pack-');
  fs.cpSync(path.join(__dirname, 'pack'), dir, { recursive: true });
  // The pack's script is a link to the default pack's: a file of its own
  // takes its place.
  const script = path.join(dir, 'zan_carvester.js');
  const text = fs.readFileSync(script, 'utf8');
  fs.rmSync(script);
  fs.writeFileSync(script, text.replace('(function () {\n', '').replace('})();\n', ''));
  return dir;
}

test('only the program\'s own top page reaches the native functions; other origins cannot frame it', async (t) => {
  const framedUrl = 'client://zan_carvester/ui/index.htm';
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end(`<html><head><title>outside</title></head><body><iframe src="${framedUrl}"></iframe></body></html>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const outsideUrl = `http://127.0.0.1:${server.address().port}/allowed/page.htm`;
  const made = path.join(tempDir(t, 'zan-e2e-frames-'), 'made');
  const run = await openPage(t, {
    pack: packWithTopLevelDeclarations(t),
    publicOptions: { 'Zan_Carvester/accesswebs': 'http://127\\.0\\.0\\.1:\\d+/allowed/.*' },
  });
  const { page } = run;
  assert.strictEqual(await page.evaluate(() => typeof version), 'function');
  // What a frame of the program's origin can do: the functions it sees, and
  // whether a call reaches the program.
  const reach = (frame) => frame.evaluate((dir) => {
    const names = Object.getOwnPropertyNames(window);
    // (The test page has an element of the id "version", which the window
    // names too.)
    const seen = { zan: typeof window.zan, version: typeof window.version === 'function',
                   bridge: names.filter((n) => n.startsWith('__zan')).length };
    try { seen.answer = window.version(); } catch (e) { seen.answer = 'none'; }
    try { window.createFolder(dir); } catch (e) { /* nothing to call */ }
    return seen;
  }, made);
  const nothing = { zan: 'undefined', version: false, bridge: 0, answer: 'none' };
  // The page's frame (its address url, or any when url is undefined), once
  // the page has it.
  const frameOf = async (url) => {
    const deadline = Date.now() + kPatience;
    for (;;) {
      const frame = page.mainFrame().childFrames().find((f) => url === undefined || f.url() === url);
      if (frame) return frame;
      if (Date.now() > deadline) assert.fail(`no frame of ${url} among ${page.frames().map((f) => f.url())}`);
      await sleep(50);
    }
  };
  const loadedFrame = async (url, title) => {
    const frame = await frameOf(url);
    await frame.waitForFunction((expected) => document.readyState === 'complete' && document.title === expected,
                                { timeout: kPatience }, title);
    return frame;
  };

  // The program's page frames its own page: the frame loads, but only the
  // top page has the functions.
  await page.evaluate((url) => { document.body.append(Object.assign(document.createElement('iframe'), { src: url })); },
                      framedUrl);
  assert.deepStrictEqual(await reach(await loadedFrame(framedUrl, 'Zan Carvester')), nothing);

  // A web page the option admits, shown in the window: nothing of the
  // extension, and its frame of the program's page is refused.
  await Promise.all([page.waitForNavigation({ timeout: kPatience }),
                     page.evaluate((url) => { location.href = url; }, outsideUrl)]);
  const outside = await page.evaluate(() => ({
    title: document.title, zan: typeof window.zan, version: typeof window.version, declared: 'version' in window,
    bridge: Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__zan')).length,
  }));
  assert.deepStrictEqual(outside, { title: 'outside', zan: 'undefined', version: 'undefined', declared: false, bridge: 0 });
  await run.waitForLog(/Refused to show client:\/\/zan_carvester\/ui\/index\.htm in a frame of http:/);
  const refused = await frameOf(undefined);
  assert.notStrictEqual(await refused.evaluate(() => document.title), 'Zan Carvester');
  assert.deepStrictEqual(await reach(refused), nothing);

  // Back on the program's page, a frame of that web page holds the
  // program's page once more: refused too, as that frame is not the
  // program's.
  await Promise.all([page.waitForNavigation({ timeout: kPatience }),
                     page.evaluate((url) => { location.href = url; }, framedUrl)]);
  await page.evaluate((url) => { document.body.append(Object.assign(document.createElement('iframe'), { src: url })); },
                      outsideUrl);
  await run.waitForLog(/Refused to show [^\n]*\n[\s\S]*Refused to show client:\/\/zan_carvester\/ui\/index\.htm in a frame of client:/);
  assert.strictEqual(fs.existsSync(made), false);
  assert.strictEqual(await page.evaluate(() => zan.version()), 320);
});
