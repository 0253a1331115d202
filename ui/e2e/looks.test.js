'use strict';
// End-to-end tests of how the interface looks and which language its
// dialogs speak: the real program with the default pack. The program's own
// dialogs (the message box, the file, folder and print dialogs) and the
// window's edge are checked on a display of their own (Xvfb), as a user
// meets them; the dialogs are the real ones, described by the program as
// they show and then closed (ZAN_DIALOG_PROBE, host/shell/DialogProbe.h).

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { screenshot, startDisplay, pixels, xdotool } = require('../../tests/e2e/display');
const { buildDir } = require('../../tests/e2e/harness');
const {
  work, fixtures, DEFAULT_SIZE, MINIMUM_SIZE, startUi, press, openByDialog, selectEntry, menuCommand, showTab, waitViewer,
  shot, chooseLanguage,
} = require('./uiSession');

const broken = path.join(fixtures, 'broken');
const shotsDir = path.join(buildDir, 'e2e-shots');

// The program on a display of its own, its dialogs real (nobody answers
// them from a file) and closed by the program after shownMs; env: more
// environment.
async function startOnDisplay(t, { shownMs = 0, env: more = {}, ...options } = {}) {
  const display = await startDisplay(t);
  const env = { QT_QPA_PLATFORM: 'xcb', DISPLAY: display, ZAN_NONINTERACTIVE: '0', ZAN_DIALOG_PROBE: String(shownMs), ...more };
  const run = await startUi(t, { ...options, env });
  run.display = display;
  return run;
}

// Chooses the look with the View menu: 'dark' or 'light'.
async function chooseTheme(page, theme) {
  const chinese = await page.evaluate(() => document.documentElement.lang.startsWith('zh'));
  const labels = chinese ? { menu: '视图', dark: '深色', light: '浅色' } : { menu: 'View', dark: 'Dark', light: 'Light' };
  await menuCommand(page, labels.menu, labels[theme]);
  await page.waitForFunction((name) => document.documentElement.dataset.theme === name, {}, theme);
}

test('the program\'s own dialogs speak the interface\'s language, and follow a language switch', async (t) => {
  const run = await startOnDisplay(t, { shownMs: 2000,
    launchOptions: { 'Zan_Carvester/openfiles': path.join(broken, 'truncated.vro') } });
  const { page } = run;
  await page.waitForFunction(() => zanUi.state.archives.length === 1, { timeout: 15000 });
  const out = fs.mkdtempSync(path.join(work, 'looks-out-'));

  // Extraction's dialog for the whole archive, from the archive's pane.
  async function extractDialog() {
    await page.evaluate(() => document.querySelector('.detail button.button').click());
    await page.waitForSelector('.dialog .choice');
  }
  // Each dialog opened the way a user opens it. The page waits for the
  // dialog meanwhile, so these are not waited for until it has gone.
  const dialogs = {
    // The truncated archive's extraction asks about its first missing
    // entry: Yes skips all such, No this one, Cancel stops.
    message: async () => {
      await extractDialog();
      await page.evaluate((folder) => {
        document.querySelector('.dialog input.field[type="text"]').value = folder;
        [...document.querySelectorAll('.dialog footer button')].find((b) => /^(Extract|提取)$/.test(b.textContent)).click();
      }, out);
    },
    file: () => press(page, 'Control', 'KeyO'),
    folder: async () => {
      await extractDialog();
      await page.evaluate(() => document.querySelector('.dialog .inline button').click());
    },
    print: () => page.evaluate(() => window.print()),
  };
  const described = () => run.log().match(/\[DIALOG\].*/g) || [];
  async function open(kind, language) {
    const before = described().length;
    const opening = dialogs[kind]();
    await run.waitForLog({ test: () => described().length > before, toString: () => `dialog ${before + 1} described` });
    // Drawn on the screen a moment after it has been described.
    await new Promise((resolve) => setTimeout(resolve, 500));
    screenshot(run.display, path.join(shotsDir, `looks-dialog-${kind}-${language}.png`));
    await opening;
    await run.waitForLog({ test: (log) => (log.match(/\[INFO\]Dialog closed/g) || []).length > before,
      toString: () => `dialog ${before + 1} closed` });
    // Closed by the program: the page goes on, and what it opened around
    // the dialog is closed too.
    await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')]
      .filter((b) => /^(Cancel|取消)$/.test(b.textContent)).forEach((b) => b.click()));
    return JSON.parse(described()[before].slice('[DIALOG]'.length));
  }

  // Qt's own words, as its translations give them to a user of each
  // language.
  const expected = {
    en: { message: [/^&?Yes$/, /^&?No$/, /^Cancel$/], file: [/^&?Open$/, /^Cancel$/], folder: [/^&?Choose$/, /^Cancel$/],
      print: [/^&?Print$/, /^Cancel$/] },
    zh: { message: [/^是/, /^否/, /^取消/], file: [/^打开/, /^取消/], folder: [/^选择/, /^取消/], print: [/^打印/, /^取消/] },
  };
  fs.mkdirSync(shotsDir, { recursive: true });
  const rounds = ['en', 'zh', 'en'];
  for (const [round, language] of rounds.entries()) {
    if (round > 0) await chooseLanguage(page, language);
    for (const kind of Object.keys(dialogs)) {
      const shown = await open(kind, language);
      const where = `${language} ${kind}: ${JSON.stringify(shown)}`;
      for (const pattern of expected[language][kind]) assert.ok(shown.buttons.some((text) => pattern.test(text)), where);
      // Nothing of the other language in its title and buttons.
      const words = [shown.title, ...shown.buttons].join(' ');
      if (language === 'zh') assert.doesNotMatch(words, /\b(Yes|No|Cancel|Open|Print|Choose|Save)\b/, where);
      else assert.doesNotMatch(words, /[\u4e00-\u9fff]/, where);
    }
  }
  assert.deepStrictEqual(run.errors, []);
});

test('the file dialog writes sizes and dates in the interface\'s language, whatever the system\'s', async (t) => {
  const folder = fs.mkdtempSync(path.join(work, 'looks-sizes-'));
  const file = path.join(folder, 'small.vro');
  fs.writeFileSync(file, Buffer.alloc(31));
  // 2 January 2024, 15:04 where the program runs (UTC).
  const when = new Date(Date.UTC(2024, 0, 2, 15, 4));
  fs.utimesSync(file, when, when);
  // As Qt's locale data writes a size and a short date in each language.
  const cases = [
    { system: 'zh_CN.UTF-8', language: 'en', size: '31 bytes', date: '1/2/24 3:04 PM' },
    { system: 'en_US.UTF-8', language: 'zh', size: '31 字节', date: '2024/1/2 15:04' },
  ];
  fs.mkdirSync(shotsDir, { recursive: true });
  for (const { system, language, size, date } of cases) {
    const run = await startOnDisplay(t, { shownMs: 1500, env: { LANG: system, LC_ALL: system, TZ: 'UTC' },
      publicOptions: { 'Zan_Carvester/appurl': `client://zan_carvester/ui/index.htm?lang=${language}` } });
    const { page } = run;
    // The folder the open dialog remembers.
    await page.evaluate((where) => zan.setOption('Zan_Carvester/ui/openFolder', where), folder);
    const opening = press(page, 'Control', 'KeyO');
    await run.waitForLog(/\[DIALOG\]/);
    await new Promise((resolve) => setTimeout(resolve, 500));
    screenshot(run.display, path.join(shotsDir, `looks-file-list-${language}-on-${system.slice(0, 2)}.png`));
    await run.waitForLog(/\[DIALOG-VIEWS\]/);
    await opening;
    const { views } = JSON.parse(run.log().match(/\[DIALOG-VIEWS\](.*)/)[1]);
    const row = views.flat().find((cells) => cells[0] === 'small.vro');
    assert.ok(row, `${language} on ${system}: ${JSON.stringify(views)}`);
    assert.strictEqual(row[1], size, `${language} on ${system}: ${JSON.stringify(row)}`);
    assert.strictEqual(row[3], date, `${language} on ${system}: ${JSON.stringify(row)}`);
    assert.deepStrictEqual(run.errors, []);
  }
});

test('the shortcuts list names the keys as their caps read, in both languages, and says the rest in each', async (t) => {
  const rows = {};
  for (const language of ['en', 'zh']) {
    const run = await startUi(t, { publicOptions: { 'Zan_Carvester/appurl': `client://zan_carvester/ui/index.htm?lang=${language}` } });
    const { page } = run;
    await page.keyboard.press('F1');
    await page.waitForSelector('.dialog .kbd');
    rows[language] = await page.evaluate(() => [...document.querySelectorAll('.dialog .body .kbd')]
      .map((key) => [key.textContent, key.parentElement.nextElementSibling.textContent]));
    await shot(run, `looks-shortcuts-${language}`);
    assert.deepStrictEqual(run.errors, []);
  }
  // The key caps are the same in both lists; only a click, which is no
  // key, is said in the language.
  const caps = (keys) => keys.replace('单击', 'click');
  assert.deepStrictEqual(rows.zh.map(([keys]) => caps(keys)), rows.en.map(([keys]) => keys));
  assert.ok(rows.en.some(([keys]) => keys === 'Space') && rows.en.some(([keys]) => keys === 'Delete'), JSON.stringify(rows.en));
  // Formats go by their names (PNG, GIF); every other word of a Chinese
  // description is Chinese, and no English one holds Chinese.
  const keyCaps = /^(Ctrl|Shift|Alt|Tab|Enter|Esc|Delete|Home|End|PgUp|PgDn|Space|F\d+|[A-Z0-9]|[A-Z]{2,})$/;
  const english = rows.zh.flatMap(([, text]) => text.match(/[A-Za-z]+/g) || []).filter((word) => !keyCaps.test(word));
  assert.deepStrictEqual(english, []);
  assert.deepStrictEqual(rows.en.filter(([, text]) => /[\u4e00-\u9fff]/.test(text)), []);
});

test('the band around the window takes the page\'s look, light or dark, as the user switches it', async (t) => {
  const run = await startOnDisplay(t);
  const { page } = run;
  const id = xdotool(run.display, ['search', '--onlyvisible', '--name', '^Zan Carvester']).trim().split('\n')[0];
  const geometry = Object.fromEntries(xdotool(run.display, ['getwindowgeometry', '--shell', id]).trim().split('\n')
    .map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]));
  const band = 4;
  for (const theme of ['dark', 'light', 'dark']) {
    await chooseTheme(page, theme);
    const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor
      .match(/\d+/g).slice(0, 3).map(Number));
    // The program hears of the change from the page and draws the band
    // anew; the page's own colours ease in (a picture taken at once shows
    // them half way).
    await new Promise((resolve) => setTimeout(resolve, 600));
    const file = path.join(shotsDir, `looks-band-${theme}.png`);
    const inner = async () => {
      screenshot(run.display, file);
      const top = pixels(file, { x: geometry.X, y: geometry.Y, width: geometry.WIDTH, height: band });
      const left = pixels(file, { x: geometry.X, y: geometry.Y, width: band, height: geometry.HEIGHT });
      // The outermost pixel is the band's edge line; the rest is its fill.
      return [...top.slice(1).flatMap((row) => row.slice(1, -1)), ...left.slice(1, -1).flatMap((row) => row.slice(1))];
    };
    let fill = [];
    for (let attempt = 0; attempt < 50; ++attempt) {
      fill = await inner();
      if (fill.every((pixel) => pixel.join() === background.join())) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const wrong = fill.filter((pixel) => pixel.join() !== background.join());
    assert.deepStrictEqual(wrong.slice(0, 3), [], `${theme}: the band is ${wrong.length} pixels off the page's ${background}`);
    const edge = pixels(file, { x: geometry.X + 20, y: geometry.Y, width: 1, height: 1 })[0][0];
    const lightness = (rgb) => rgb.reduce((a, b) => a + b, 0) / 3;
    // The edge line stands out from the fill: lighter around the dark
    // page, darker around the light one.
    assert.ok(theme === 'dark' ? lightness(edge) > lightness(background) + 20 : lightness(edge) < lightness(background) - 20,
      `${theme}: edge ${edge} against ${background}`);
  }
  assert.deepStrictEqual(run.errors, []);
});

test('the viewer\'s frame controls keep to one line at the smallest window too, in both languages and looks', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(fixtures, 'game.vro')]);
  for (const language of ['en', 'zh']) {
    if (language === 'zh') await chooseLanguage(page, 'zh');
    await selectEntry(page, 'sprite/character/hero.img');
    await showTab(page, language === 'en' ? 'Viewer' : '查看器');
    await waitViewer(page, 40, 48);
    for (const theme of ['dark', 'light']) {
      await chooseTheme(page, theme);
      for (const [size, name] of [[DEFAULT_SIZE, 'default'], [MINIMUM_SIZE, 'minimum']]) {
        await page.setViewport(size);
        await page.waitForFunction((width) => Math.abs(document.querySelector('.viewer').getBoundingClientRect().right - width) < 2,
          {}, size.width);
        // The viewer fits itself to its new width as the page is drawn next.
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const layout = await page.evaluate(() => {
          const nav = document.querySelector('.viewer .nav');
          const box = nav.getBoundingClientRect();
          const controls = [...nav.children].filter((control) => control.getBoundingClientRect().width > 0);
          return {
            lines: new Set(controls.map((control) => {
              const b = control.getBoundingClientRect();
              return Math.round(b.top + b.height / 2);
            })).size,
            inside: controls.every((control) => control.getBoundingClientRect().right <= box.right + 0.5),
            panel: document.querySelector('.frame-panel').getBoundingClientRect().width,
          };
        });
        const where = `${language} ${theme} ${name}`;
        assert.strictEqual(layout.lines, 1, where);
        assert.ok(layout.inside, where);
        await shot(run, `looks-viewer-${name}-${language}-${theme}`);
        // The panel is there, or a click away.
        if (layout.panel === 0) {
          await page.evaluate(() => document.querySelector('.viewer .panel-button').click());
          const open = await page.evaluate(() => {
            const panel = document.querySelector('.frame-panel').getBoundingClientRect();
            const stage = document.querySelector('.viewer .stage').getBoundingClientRect();
            return { width: panel.width, within: panel.right <= stage.right + 0.5 && panel.bottom <= stage.bottom + 0.5 };
          });
          assert.ok(open.width > 200 && open.within, `${where}: ${JSON.stringify(open)}`);
          await shot(run, `looks-viewer-${name}-${language}-${theme}-panel`);
          await page.evaluate(() => document.querySelector('.viewer .panel-button').click());
        }
      }
    }
    await page.setViewport(DEFAULT_SIZE);
  }
  assert.deepStrictEqual(run.errors, []);
});
