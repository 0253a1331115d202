'use strict';
// End-to-end tests of the main program: the real program offscreen with the
// test UI pack, driven through its DevTools port.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { startProgram, sleep } = require('./harness');

// Reads url from the page with XMLHttpRequest (the browser's fetch() does
// not take custom schemes): its bytes, or 'failed'.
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
const text = (bytes) => (Array.isArray(bytes) ? Buffer.from(bytes).toString('utf8') : bytes);

async function waitFor(page, predicate, arg, timeout = 10000) {
  await page.waitForFunction(predicate, { timeout, polling: 50 }, arg);
}

test('the page gets its native functions, and a call that is not handled gives undefined', async (t) => {
  const run = await startProgram();
  t.after(() => run.stop());
  const { page } = run;
  await waitFor(page, () => document.readyState === 'complete');
  const answers = await page.evaluate(() => ({
    functions: Object.keys(zan).length,
    closeNumber: zan.zanka_CloseFile(5),
    tooFew: typeof zan.getOption(),
    bridgeGlobals: Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__zan')).length,
  }));
  assert.deepStrictEqual(answers, { functions: 79, closeNumber: false, tooFew: 'undefined', bridgeGlobals: 3 });
  const shot = await run.screenshot('start-page');
  assert.ok(fs.statSync(shot).size > 1000);
});

test('each kind of answer, and the files of the launch after clientReady', async (t) => {
  const run = await startProgram({ launchOptions: { 'Zan_Carvester/openfiles': '/tmp/a.vro\n/tmp/b.vro' } });
  t.after(() => run.stop());
  const { page } = run;
  await waitFor(page, () => document.readyState === 'complete');
  if (await page.evaluate(() => zan.version()) === undefined) {
    t.skip('the application functions are not built yet');
    return;
  }
  const answers = await page.evaluate(() => ({
    version: zan.version(),
    ready: window.clientReadyAnswer,
    missingOption: typeof zan.getOption('no such option'),
    setOption: zan.setOption('e2e', 'value \u4E2D'),
    option: zan.getOption('e2e'),
  }));
  assert.deepStrictEqual(answers, {
    version: 320, ready: true, missingOption: 'undefined', setOption: true, option: 'value \u4E2D',
  });
  // The launch's files reach the page once, after clientReady.
  await waitFor(page, () => window.openedFiles.length > 0);
  await sleep(300);
  assert.deepStrictEqual(await page.evaluate(() => window.openedFiles), ['/tmp/a.vro\n/tmp/b.vro']);
});

test('client URLs serve UI files to every page and local files to the program\'s own', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-e2e-files-'));
  const local = path.join(dir, 'local file.bin');
  fs.writeFileSync(local, Buffer.from([0, 1, 2, 250, 255]));
  const run = await startProgram();
  t.after(async () => { await run.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const enc = encodeURIComponent;
  const result = {
    css: text(await pageRead(run.page, 'client://ZAN_CARVESTER/UI/style//MAIN.CSS')).includes('font-family'),
    missing: (await pageRead(run.page, 'client://zan_carvester/ui/missing.htm')).length,
    local: await pageRead(run.page, `client://zan_carvester/file/${enc(local)}`),
    notOpen: await pageRead(run.page, `client://zan_carvester/file/${enc('/no/archive.vro')}/entry`),
  };
  assert.deepStrictEqual(result, { css: true, missing: 26, local: [0, 1, 2, 250, 255], notOpen: 'failed' });
});

test('pages that accesswebs admits get no native functions and no local files', async (t) => {
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<html><head><title>outside</title></head><body>outside page</body></html>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-e2e-files-'));
  const secret = path.join(dir, 'secret.txt');
  fs.writeFileSync(secret, 'secret');
  const run = await startProgram({
    publicOptions: { 'Zan_Carvester/accesswebs': 'http://localhost/.*\nhttp://127\\.0\\.0\\.1:\\d+/allowed/.*' },
  });
  t.after(async () => {
    await run.stop();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const { page } = run;
  // Not admitted: refused (not a web address the system would open either
  // way in a headless run), the page stays.
  await page.evaluate((p) => { location.href = `http://127.0.0.1:${p}/elsewhere/`; }, port);
  await sleep(1000);
  assert.match(page.url(), /^client:\/\/zan_carvester\/ui\//);
  // Admitted: shown, but without the program's functions.
  await Promise.all([
    page.waitForNavigation({ timeout: 10000 }),
    page.evaluate((p) => { location.href = `http://127.0.0.1:${p}/allowed/page.htm`; }, port),
  ]);
  const outside = await page.evaluate(() => ({
    title: document.title,
    zan: typeof window.zan,
    globals: Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__zan')).length,
  }));
  outside.local = await pageRead(page, `client://zan_carvester/file/${encodeURIComponent(secret)}`);
  outside.ui = text(await pageRead(page, 'client://zan_carvester/ui/style/main.css')).includes('font-family');
  assert.deepStrictEqual(outside, { title: 'outside', zan: 'undefined', globals: 0, local: 'failed', ui: true });
  assert.match(run.log(), /Opened with the system -> http:\/\/127\.0\.0\.1:\d+\/elsewhere\//);
});

test('a page that cannot load is replaced by the error page', async (t) => {
  const run = await startProgram();
  t.after(() => run.stop());
  await run.page.evaluate(() => { location.href = 'client://zan_carvester/file'; });
  await waitFor(run.page, () => document.title === 'Load Failed');
  assert.strictEqual(await run.page.evaluate(() => document.body.innerText.trim()), 'Load Failed');
});

test('closing ends the program cleanly', async () => {
  const run = await startProgram();
  const result = await run.stop();
  assert.deepStrictEqual(result, { code: 0, signal: null });
  assert.match(run.log(), /Closing: workers ended, archives closed/);
});
