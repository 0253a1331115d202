'use strict';
// End-to-end tests of quitting while work runs, with the default pack: Ctrl+Q,
// the window's close button and the window manager's close ask whether to
// wait for the work, stop it, or stay; a stopped task leaves complete files
// or none; a window whose page has gone still closes.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startDisplay, xdotool } = require('../../tests/e2e/display');
const { buildDir, root } = require('../../tests/e2e/harness');
const {
  here, work, python, copyFixture, startUi, press, openByDialog, selectEntry, showTab, dialogButton, serveHttp, setField,
  stringTable, shot,
} = require('./uiSession');

// A file served in two steps: the first part at once, the rest when
// release() is called, so a download of it runs until the test lets it end.
async function heldFile(t, size, firstPart) {
  const body = Buffer.from(Array.from({ length: size }, (_, i) => (i * 7 + (i >> 8)) & 0xff));
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const base = await serveHttp(t, (request, response) => {
    response.writeHead(200, { 'Content-Length': size });
    response.write(body.subarray(0, firstPart));
    released.then(() => response.end(body.subarray(firstPart)));
  });
  return { url: `${base}/big.bin`, body, release };
}

// Starts the download of url into folder with the download tool, as a user
// does in the page's language (text: its string table), puts the tool's
// dialog away with Escape, and waits until received bytes have arrived.
async function downloadInStatusBar(run, text, url, folder, received) {
  const { page } = run;
  await page.evaluate((title) => document.querySelector(`.tool[title^="${title}"]`).click(), text['command.downloadFiles']);
  await page.waitForSelector('.dialog textarea');
  await page.type('.dialog textarea', url);
  await setField(page, '.dialog .inline input', folder);
  await dialogButton(page, text['download.start']);
  await page.waitForFunction((n) => zanUi.tasks[0]?.received === n, { timeout: 30000 }, received);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.dialog') &&
    !document.querySelector('.statusbar .task').classList.contains('hidden'));
}

// The dialog of that title once it shows: its task rows (what, how far).
async function quitDialog(page, title) {
  await page.waitForFunction((text) => document.querySelector('.dialog h3')?.textContent === text, {}, title);
  return page.evaluate(() => [...document.querySelectorAll('.dialog .running-tasks .task-progress .line')]
    .map((line) => [...line.children].map((part) => part.textContent)));
}

const noDialog = (page) => page.waitForFunction(() => !document.querySelector('.dialog'));
const isRunning = (run) => run.child.exitCode === null && run.child.signalCode === null;
const clickClose = (page, title) => page.evaluate((text) => {
  setTimeout(() => document.querySelector(`.window-buttons button[title="${text}"]`).click(), 0);
}, title);

test('Ctrl+Q and the close button while a download runs: stay, take the wait back, then wait for it', async (t) => {
  const en = await stringTable('en');
  const held = await heldFile(t, 1000000, 350000);
  const run = await startUi(t);
  const { page } = run;
  const folder = fs.mkdtempSync(path.join(work, 'quit-wait-'));
  await downloadInStatusBar(run, en, held.url, folder, 350000);
  // The question says how far the download is: 350000 of 1000000 bytes.
  const row = [`Downloading one file — ${held.url}`, '35% (342 KB of 977 KB)'];

  await press(page, 'Control', 'KeyQ');
  assert.deepStrictEqual(await quitDialog(page, en['quit.title']), [row]);
  await shot(run, 'quit-question-en');
  await dialogButton(page, en['quit.stay']);
  await noDialog(page);

  await press(page, 'Control', 'KeyQ');
  await quitDialog(page, en['quit.title']);
  await dialogButton(page, en['quit.wait']);
  assert.deepStrictEqual(await quitDialog(page, en['quit.waitingTitle']), [row]);
  await shot(run, 'quit-waiting-en');
  await dialogButton(page, en['quit.dontQuit']);
  await noDialog(page);
  assert.ok(isRunning(run));
  assert.doesNotMatch(run.log(), /Closing: waiting for the workers/);

  // The window's close button asks the same; waiting quits once the
  // download has arrived, and it arrives whole.
  await clickClose(page, en['window.close']);
  await quitDialog(page, en['quit.title']);
  await dialogButton(page, en['quit.wait']);
  await quitDialog(page, en['quit.waitingTitle']);
  assert.ok(isRunning(run));
  held.release();
  assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null });
  assert.deepStrictEqual(fs.readdirSync(folder), ['big.bin']);
  assert.ok(fs.readFileSync(path.join(folder, 'big.bin')).equals(held.body));
  assert.deepStrictEqual(run.errors, []);
});

test('changes not applied yet are asked about first, then the running work, one question at a time', async (t) => {
  const en = await stringTable('en');
  const held = await heldFile(t, 1000000, 350000);
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [copyFixture('game.vro')]);
  await selectEntry(page, 'sprite/character/hero.img');
  await showTab(page, en['tab.palettes']);
  // A colour of the first palette changed, not applied.
  await page.waitForSelector('.palette-card .swatch');
  await page.evaluate(() => document.querySelectorAll('.palette-card')[0].querySelectorAll('.swatch')[2].click());
  await setField(page, '.colour-editor input.mono', 'FF00FF00');
  await page.evaluate(() => document.querySelector('.colour-editor input.mono').dispatchEvent(new Event('change')));
  await page.waitForFunction(() => document.querySelector('.palette-card .badge.warn'));
  await downloadInStatusBar(run, en, held.url, fs.mkdtempSync(path.join(work, 'quit-both-')), 350000);

  const dialogs = () => page.evaluate(() => [...document.querySelectorAll('.dialog h3')].map((title) => title.textContent));
  await press(page, 'Control', 'KeyQ');
  await page.waitForSelector('.dialog .name-list');
  assert.deepStrictEqual(await dialogs(), [en['unapplied.title'].replace('{name}', 'hero.img')]);
  await dialogButton(page, en['unapplied.discard']);
  await quitDialog(page, en['quit.title']);
  assert.deepStrictEqual(await dialogs(), [en['quit.title']]);
  await dialogButton(page, en['quit.stay']);
  await noDialog(page);
  assert.ok(isRunning(run));
  assert.deepStrictEqual(run.errors, []);
});

test('stopping the download and quitting, in Chinese, leaves no part of the file', async (t) => {
  const zh = await stringTable('zh');
  const held = await heldFile(t, 1000000, 350000);
  const run = await startUi(t, { publicOptions: { 'Zan_Carvester/appurl': 'client://zan_carvester/ui/index.htm?lang=zh' } });
  const { page } = run;
  const folder = fs.mkdtempSync(path.join(work, 'quit-stop-'));
  await downloadInStatusBar(run, zh, held.url, folder, 350000);
  await press(page, 'Control', 'KeyQ');
  assert.deepStrictEqual(await quitDialog(page, zh['quit.title']),
    [[`正在下载一个文件 — ${held.url}`, '35%（342 KB / 977 KB）']]);
  await shot(run, 'quit-question-zh');
  await dialogButton(page, zh['quit.wait']);
  await quitDialog(page, zh['quit.waitingTitle']);
  await shot(run, 'quit-waiting-zh');
  // Stopped from the waiting: the program quits once the download has stopped.
  await page.evaluate((label) => setTimeout(() => [...document.querySelectorAll('.dialog footer button')]
    .find((b) => b.textContent === label).click(), 0), zh['quit.stop']);
  assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null });
  // Neither the destination nor the download's own file is there.
  assert.deepStrictEqual(fs.readdirSync(folder), []);
  assert.deepStrictEqual(run.errors, []);
});

test('quitting while an extraction runs: stopped, only complete files; waited for, all of them', async (t) => {
  const en = await stringTable('en');
  const bench = path.join(work, 'bench');
  if (!fs.existsSync(path.join(bench, 'bench.vro'))) {
    python([path.join(root, 'tests', 'fixtures', 'vro_fixtures.py'), '--bench', bench]);
  }
  for (const answer of ['quit.stop', 'quit.wait']) {
    const run = await startUi(t);
    const { page } = run;
    await openByDialog(run, [path.join(bench, 'bench.vro')]);
    await page.waitForFunction(() => zanUi.state.current.entries.length === 4999);
    const entrySize = await page.evaluate(() => zanUi.state.current.entries[0].size);
    // The extraction is too fast to catch from outside the page: the user's
    // Ctrl+Q lands when the 200th entry is reported, the answer at the
    // first report after the question shows.
    await page.evaluate((label) => {
      const extract = zan.zanka_ExtractSubFiles;
      let asked = false;
      zan.zanka_ExtractSubFiles = (...args) => {
        const callback = args[4];
        args[4] = (...report) => {
          const reply = callback(...report);
          const button = [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === label);
          if (report[1] === 0 && report[5] === 200) {
            document.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', code: 'KeyQ', ctrlKey: true, bubbles: true }));
          } else if (button && !asked) {
            asked = true;
            button.click();
          }
          return reply;
        };
        return extract(...args);
      };
    }, en[answer]);
    await page.evaluate(() => [...document.querySelectorAll('.menu-button')].find((b) => b.textContent === 'Extract')
      .dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 })));
    await page.evaluate(() => [...document.querySelectorAll('.menu .item')]
      .find((i) => i.textContent.startsWith('Extract whole archive')).click());
    const out = fs.mkdtempSync(path.join(work, 'quit-extract-'));
    await page.waitForSelector('.dialog .inline button');
    run.answer(out);
    await dialogButton(page, 'Browse…');
    await page.evaluate(() => setTimeout(() => [...document.querySelectorAll('.dialog footer button')]
      .find((b) => b.textContent === 'Extract').click(), 0));
    assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null }, answer);
    const written = Number(python([path.join(here, 'check_outputs.py'), 'complete', out, String(entrySize)]).trim());
    if (answer === 'quit.stop') assert.ok(written >= 200 && written < 4999, `${written} files written`);
    else assert.strictEqual(written, 4999);
    assert.match(run.log(), /Closing: workers ended, archives closed/);
  }
});

// The window manager's close, as a user gives it with the window's frame
// or Alt+F4.
function closeByWindowManager(run) {
  const id = xdotool(run.display, ['search', '--onlyvisible', '--name', '^Zan Carvester']).trim().split('\n')[0];
  execFileSync(path.join(buildDir, 'host', 'zan_close_window'), [id], { env: { ...process.env, DISPLAY: run.display } });
}

test('the window manager\'s close asks too; once the page has gone it closes and stops the work', async (t) => {
  const en = await stringTable('en');
  const held = await heldFile(t, 1000000, 350000);
  const display = await startDisplay(t);
  const run = await startUi(t, { env: { QT_QPA_PLATFORM: 'xcb', DISPLAY: display } });
  run.display = display;
  const { page } = run;
  const folder = fs.mkdtempSync(path.join(work, 'quit-gone-'));
  await downloadInStatusBar(run, en, held.url, folder, 350000);
  closeByWindowManager(run);
  await quitDialog(page, en['quit.title']);
  await dialogButton(page, en['quit.stay']);
  await noDialog(page);

  // The page's process ends: nobody is left to ask.
  const session = await page.target().createCDPSession();
  session.send('Page.crash').catch(() => {});
  await run.waitForLog(/The page's process ended/);
  closeByWindowManager(run);
  assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null });
  assert.deepStrictEqual(fs.readdirSync(folder), []);
});
