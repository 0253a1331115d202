'use strict';
// What the end-to-end tests of the default UI pack share: the fixtures of
// ui_fixtures.py in a folder of the run, the real program started with the
// pack of ui/pack, and the steps a user takes on its page.
//
// The program's file and folder dialogs and message boxes are answered from
// a file (ZAN_DIALOG_ANSWERS, one line per dialog), so the page meets them
// as a user's answers: run.answer(...lines) adds the next ones.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { startProgram, root, freePort } = require('../../tests/e2e/harness');

const PYTHON = '/usr/bin/python3';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const here = __dirname;
const pack = path.join(root, 'ui', 'pack');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zan-ui-e2e-'));
const fixtures = path.join(work, 'fixtures');
execFileSync(PYTHON, [path.join(here, 'ui_fixtures.py'), fixtures]);
const manifest = JSON.parse(fs.readFileSync(path.join(fixtures, 'manifest.json'), 'utf8'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

// Runs a checker; a failure says what the checker found.
function python(args) {
  try {
    return execFileSync(PYTHON, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    throw new Error(`${path.basename(args[0])} ${args[1]}: ${error.stderr || error.stdout || error.message}`.trim());
  }
}

function copyFixture(name) {
  const target = path.join(fs.mkdtempSync(path.join(work, 'copy-')), name);
  fs.copyFileSync(path.join(fixtures, name), target);
  return target;
}

// The page's size in the program's window, which opens at 1200 x 800 and
// goes no smaller than 1050 x 700 (MainWindow.h): the window less the band
// around the page that resizes it (ResizeBorder.h, 4 pixels a side).
const pageIn = (width, height) => ({ width: width - 8, height: height - 8 });
const DEFAULT_SIZE = pageIn(1200, 800);
const MINIMUM_SIZE = pageIn(1050, 700);

let runs = 0;
async function startUi(t, options = {}) {
  const answers = path.join(work, `answers-${++runs}.txt`);
  fs.writeFileSync(answers, '');
  const run = await startProgram({ pack, env: { ZAN_DIALOG_ANSWERS: answers }, ...options });
  t.after(() => run.stop());
  // The answers of the next dialogs, in order.
  run.answer = (...lines) => fs.appendFileSync(answers, lines.map((line) => `${line}\n`).join(''));
  const { page } = run;
  run.errors = [];
  page.on('pageerror', (error) => run.errors.push(error.message));
  await page.setViewport(DEFAULT_SIZE);
  await page.waitForFunction(() => document.body.dataset.ready === '1', { timeout: 20000 });
  return run;
}

async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.down(key);
  for (const key of [...keys].reverse()) await page.keyboard.up(key);
}

// Opens files the way a user does: Ctrl+O, and the dialog answers them;
// waits until open archives number at least count.
async function openByDialog(run, paths, count = 1) {
  const { page } = run;
  run.answer(paths.join('|'));
  await press(page, 'Control', 'KeyO');
  await page.waitForFunction((n) => zanUi.state.archives.length >= n, { timeout: 10000 }, count);
}

async function rowTitles(page) {
  return page.evaluate(() => [...document.querySelectorAll('.entry-list .entry-row')]
    .sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index)).map((row) => row.title));
}

async function selectEntry(page, name) {
  await page.waitForFunction((n) => [...document.querySelectorAll('.entry-row')].some((row) => row.title === n), {}, name);
  await page.evaluate((n) => {
    const row = [...document.querySelectorAll('.entry-row')].find((r) => r.title === n);
    row.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    document.querySelector('.entry-list').focus();
  }, name);
  await page.waitForFunction((n) => zanUi.state.current.currentEntry()?.path === n &&
      document.querySelector('.detail-head .title')?.title === n, {}, name);
}

// Waits until the status line says how an action ended (it may first say
// what is about to happen) and checks that it went as expected.
async function outcome(page, pattern) {
  await page.waitForFunction((source) => {
    const message = document.querySelector('.statusbar .message');
    return message.classList.contains('error') || new RegExp(source).test(message.textContent);
  }, { timeout: 30000, polling: 20 }, pattern.source);
  assert.match(await statusText(page), pattern);
}

const statusText = (page) => page.evaluate(() => document.querySelector('.statusbar .message').textContent);

// Pictures are in when every thumbnail in sight has loaded.
async function waitThumbnails(page, count) {
  await page.waitForFunction((n) => {
    const images = [...document.querySelectorAll('.frame-grid .tile img')];
    return images.length >= n && images.every((img) => img.complete && img.naturalWidth > 0);
  }, { timeout: 15000 }, count);
}

// The picture sizes of the thumbnails in sight, in frame order (rows of
// the grid are kept in the page in any order).
function tileSizes(page) {
  return page.evaluate(() => [...document.querySelectorAll('.frame-grid .tile')]
    .sort((a, b) => a.dataset.frame - b.dataset.frame)
    .map((tile) => tile.querySelector('img')).map((img) => `${img.naturalWidth}x${img.naturalHeight}`));
}

// The colour at (x, y) of a picture in the page (by default the viewer's),
// read through a canvas.
function pixelOf(page, x, y, selector = '.viewer .stage img') {
  return page.evaluate((px, py, which) => {
    const img = document.querySelector(which);
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    return [...context.getImageData(px, py, 1, 1).data];
  }, x, y, selector);
}

// Runs a command from a menu of the title bar, as a user picks it.
async function menuCommand(page, menu, label) {
  await page.evaluate((text) => {
    const button = [...document.querySelectorAll('.menu-button')].find((b) => b.textContent === text);
    button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
  }, menu);
  await page.waitForSelector('.menu .item');
  await page.evaluate((text) => [...document.querySelectorAll('.menu .item')]
    .find((item) => item.textContent.startsWith(text)).click(), label);
}

// Clicks the dialog's button of that label (the n-th of them).
async function dialogButton(page, label, n = 0) {
  await page.evaluate((text, i) => [...document.querySelectorAll('.dialog button')].filter((b) => b.textContent === text)[i]
    .click(), label, n);
}

// Opens the tool whose button's title starts with title, and waits for its
// dialog.
async function openTool(page, title) {
  await page.evaluate((text) => document.querySelector(`.tool[title^="${text}"]`).click(), title);
  await page.waitForSelector('.dialog');
}

async function clickButton(page, scope, label) {
  await page.evaluate((where, text) => [...document.querySelectorAll(`${where} button`)]
    .find((b) => b.textContent === text || b.title === text).click(), scope, label);
}

const checker = path.join(root, 'tests', 'edit', 'vro_checker.py');

// The sprite container of an archive's record, checked as vro_checker.py's
// sprite command states it.
function checkSprite(archive, record, expected) {
  python([checker, 'sprite', archive, String(record), JSON.stringify(expected)]);
}

async function showTab(page, label) {
  await page.evaluate((text) => [...document.querySelectorAll('.tabs button')].find((b) => b.textContent === text).click(), label);
}

// Waits for the viewer's picture of the given size.
async function waitViewer(page, width, height) {
  await page.waitForFunction((w, h) => {
    const img = document.querySelector('.viewer .stage img');
    return img && img.complete && img.naturalWidth === w && img.naturalHeight === h;
  }, {}, width, height);
}

// Chooses the folder with the dialog and starts; answers: those of the
// message boxes that the extraction will show.
async function chooseFolderAndExtract(run, folder, ...answers) {
  const { page } = run;
  await page.waitForSelector('.dialog');
  run.answer(folder, ...answers);
  await page.evaluate(() => [...document.querySelectorAll('.dialog button')].find((b) => b.textContent === 'Browse…').click());
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Extract').click());
}

async function chooseMode(page, label) {
  await page.waitForSelector('.dialog .choice');
  await page.evaluate((text) => [...document.querySelectorAll('.dialog .choice')]
    .find((card) => card.querySelector('.label').textContent === text).click(), label);
}

// Every frame of the selected sprites, extracted as a user does in the
// page's language: the extraction dialog, the kind (frames or gif), "All
// frames", the folder chosen with the dialog; answers: the buttons of the
// message boxes the extraction shows.
async function extractAllFrames(run, text, kind, folder, ...answers) {
  const { page } = run;
  await press(page, 'Control', 'Shift', 'KeyE');
  await page.waitForSelector('.dialog .choice');
  const click = (selector, label) => page.evaluate((s, l) => [...document.querySelectorAll(s)]
    .find((e) => e.textContent === l || e.querySelector('.label')?.textContent === l).click(), selector, label);
  await click('.dialog .choice', text[`extract.mode.${kind}`]);
  await click('.dialog .segmented button', text['extract.frames.all']);
  run.answer(folder, ...answers);
  await click('.dialog button', text['button.browse']);
  await click('.dialog footer button', text['extract.start']);
}

// Selects the entries: the first alone, the others with Ctrl.
async function selectEntries(page, ...names) {
  await selectEntry(page, names[0]);
  for (const name of names.slice(1)) {
    await page.evaluate((n) => [...document.querySelectorAll('.entry-row')].find((r) => r.title === n)
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, ctrlKey: true })), name);
  }
  await page.waitForFunction((n) => zanUi.state.current.selectedEntries().length === n, {}, names.length);
}

// The frame of the current sprite that cannot be drawn (its last) says why
// on its thumbnail and, opened in the viewer, there too.
async function frameSaysWhy(page, why) {
  await page.waitForSelector('.frame-grid .tile.failed .broken');
  await page.hover('.frame-grid .tile.failed .broken');
  await page.waitForFunction((text) => document.querySelector('.frame-grid .tile.failed .broken').title === text, {}, why);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.viewer .stage');
  await page.focus('.viewer .stage');
  await page.keyboard.press('End');
  await page.waitForFunction((text) => document.querySelector('.viewer .failed')?.textContent === text, {}, why);
}

// Puts value into the first field that selector finds, as typing would: the
// page hears the input event.
async function setField(page, selector, value) {
  await page.evaluate((query, text) => {
    const field = document.querySelector(query);
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }, selector, value);
}

// Opens the rename dialog of the current entry (F2) and types name into it.
async function typeNewName(page, name) {
  await page.keyboard.press('F2');
  await page.waitForSelector('.dialog input.field');
  await setField(page, '.dialog input.field', name);
}

// An HTTP server on this machine, answering with handler, for the length of
// the test t; answers its address (http://127.0.0.1:port).
async function serveHttp(t, handler) {
  const server = http.createServer(handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  return `http://127.0.0.1:${server.address().port}`;
}

// Downloads urls into folder with the download tool, as a user does, and
// waits until the tool says how it went.
async function downloadInto(run, urls, folder) {
  const { page } = run;
  run.answer(folder);
  await page.evaluate(() => document.querySelector('.tool[title^="Download files"]').click());
  await page.waitForSelector('.dialog textarea');
  await page.type('.dialog textarea', urls.join('\n'));
  await page.evaluate(() => [...document.querySelectorAll('.dialog button')].find((b) => b.textContent === 'Browse…').click());
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Download').click());
  await page.waitForFunction(() => /Downloaded/.test(document.querySelector('.task-progress .what')?.textContent || ''), { timeout: 60000 });
}

// The message boxes the program was asked to show so far: their texts
// (which may hold line breaks) with caption and style, without the output
// that may follow on the same line.
const messageBoxes = (run) => run.log().split('[INFO]Dialog: message box').slice(1)
  .map((box) => box.match(/^[\s\S]*?, style 0x[0-9a-f]+\n/)?.[0] ?? box);
// Their texts alone.
const messageTexts = (run) => messageBoxes(run).map((box) => box.slice(' "'.length).split('", caption "')[0]);

// The page's words in a language, as its string table has them (a test
// finds the page's buttons and menus by the labels a user reads).
const stringTables = {};
async function stringTable(language) {
  stringTables[language] ??= (await import(pathToFileURL(path.join(pack, 'app', 'strings', `${language}.js`))))[language];
  return stringTables[language];
}

// The language's entry in the View menu: its own name.
const LANGUAGE_ITEM = { en: 'English', zh: '中文' };

// Chooses the interface's language in the View menu, as a user does, and
// waits until the page is drawn again in it; a page in it already stays.
async function chooseLanguage(page, language) {
  const [wanted, en, zh] = await Promise.all([language, 'en', 'zh'].map(stringTable));
  const shown = await page.evaluate(() => document.querySelector('.menu-button').textContent);
  if (shown === wanted['menu.file']) return;
  const current = shown === zh['menu.file'] ? zh : en;
  await menuCommand(page, current['menu.view'], LANGUAGE_ITEM[language]);
  await page.waitForFunction((file) => document.body.dataset.ready === '1' &&
    document.querySelector('.menu-button')?.textContent === file, {}, wanted['menu.file']);
}

// The program with its page in language, chosen in the View menu as a
// user does; run.label(key) is the page's word under key, to find its
// buttons and menus by the labels a user reads.
async function startInLanguage(t, language) {
  const run = await startUi(t);
  await chooseLanguage(run.page, language);
  const table = await stringTable(language);
  run.label = (key) => table[key];
  return run;
}

async function shot(run, name) {
  await sleep(150);
  return run.screenshot(`ui-${name}`);
}

// Screenshots in the window of the default size and of the smallest.
async function shots(run, name) {
  await shot(run, name);
  await run.page.setViewport(MINIMUM_SIZE);
  await shot(run, `${name}-minimum`);
  await run.page.setViewport(DEFAULT_SIZE);
}

module.exports = {
  PYTHON,
  sleep,
  here,
  pack,
  work,
  fixtures,
  manifest,
  python,
  copyFixture,
  DEFAULT_SIZE,
  MINIMUM_SIZE,
  startUi,
  press,
  openByDialog,
  rowTitles,
  selectEntry,
  selectEntries,
  outcome,
  statusText,
  waitThumbnails,
  tileSizes,
  pixelOf,
  menuCommand,
  dialogButton,
  openTool,
  clickButton,
  checker,
  checkSprite,
  showTab,
  waitViewer,
  chooseFolderAndExtract,
  chooseMode,
  extractAllFrames,
  downloadInto,
  serveHttp,
  freePort,
  typeNewName,
  setField,
  frameSaysWhy,
  messageBoxes,
  messageTexts,
  stringTable,
  chooseLanguage,
  startInLanguage,
  shot,
  shots,
};
