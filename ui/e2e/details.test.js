'use strict';
// End-to-end tests of details a user meets in both languages: the viewer
// says a frame's pixels in the page's words, the Unpack dialog keeps its
// fields across a change of language, the palette editor adds colours up to
// the 256 a palette holds and says why no more, the merge dialog says what
// the merged sprite will be and its end counts the sources the dialog
// listed, naming those left out, a confirmation of what cannot be undone
// has Cancel as its default, and the palette editor shows the palettes the
// archive holds (an emptied first palette, the transparent one the archive
// keeps when the last is removed). The real program, its page driven as a
// user would (uiSession.js).

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const {
  work, fixtures, manifest, copyFixture, openByDialog, selectEntry, selectEntries, statusText, menuCommand, dialogButton,
  clickButton, openTool, showTab, checkSprite, messageBoxes, chooseLanguage, stringTable, startInLanguage, shots,
} = require('./uiSession');

const LANGUAGES = ['en', 'zh'];
const ID_IGNORE = 5;
const ID_YES = 6;

// Waits until the status line holds a message that contains part.
async function statusWith(page, part) {
  await page.waitForFunction((text) => document.querySelector('.statusbar .message').textContent.includes(text),
    { timeout: 30000, polling: 20 }, part).catch(() => {});
  return statusText(page);
}

const PIXELS = {
  en: { 'sprite/character/hero.img': '8-bit palette', 'sprite/effect/spark.img': 'A8R8G8B8 (32-bit)' },
  zh: { 'sprite/character/hero.img': '8 位调色板', 'sprite/effect/spark.img': 'A8R8G8B8（32 位）' },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] the viewer says a frame's pixels in the page's words`, async (t) => {
    const run = await startInLanguage(t, lang);
    const { page } = run;
    await openByDialog(run, [path.join(fixtures, 'game.vro')]);
    for (const [name, pixels] of Object.entries(PIXELS[lang])) {
      await selectEntry(page, name);
      await showTab(page, run.label('tab.viewer'));
      const shown = () => page.evaluate((label) => [...document.querySelectorAll('.viewer .facts dt')]
        .find((dt) => dt.textContent === label)?.nextElementSibling.textContent, run.label('viewer.format'));
      await page.waitForFunction((label, text) => [...document.querySelectorAll('.viewer .facts dt')]
        .some((dt) => dt.textContent === label && dt.nextElementSibling.textContent === text), {}, run.label('viewer.format'), pixels)
        .catch(() => {});
      assert.strictEqual(await shown(), pixels, name);
      if (name === 'sprite/character/hero.img') await shots(run, `details-viewer-${lang}`);
    }
    assert.deepStrictEqual(run.errors, []);
  });
}

test('the Unpack dialog keeps its fields across a change of language, both ways', async (t) => {
  const run = await startInLanguage(t, 'en');
  const { page } = run;
  const fields = [path.join(fixtures, 'game.vro'), 'script/readme.txt\nno/such.img', path.join(work, 'out-details-unpack')];
  const shown = () => page.evaluate(() => [...document.querySelectorAll('.dialog .field')].map((field) => field.value));
  await openTool(page, run.label('command.unpackFiles'));
  await page.evaluate((values) => document.querySelectorAll('.dialog .field').forEach((field, i) => {
    field.value = values[i];
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }), fields);
  await dialogButton(page, run.label('button.cancel'));
  for (const language of ['zh', 'en']) {
    await chooseLanguage(page, language);
    const words = await stringTable(language);
    await openTool(page, words['command.unpackFiles']);
    assert.deepStrictEqual(await shown(), fields, language);
    await shots(run, `details-unpack-${language}`);
    await dialogButton(page, words['button.cancel']);
  }
  assert.deepStrictEqual(run.errors, []);
});

const FULL_PALETTE = { en: 'A palette holds at most 256 colours.', zh: '一个调色板最多只能有 256 种颜色。' };

for (const lang of LANGUAGES) {
  test(`[${lang}] the palette editor adds colours up to the 256 a palette holds, and says why no more`, async (t) => {
    const run = await startInLanguage(t, lang);
    const { page } = run;
    // Four palettes of 256 colours.
    const file = copyFixture('palettes.img');
    await openByDialog(run, [file]);
    await showTab(page, run.label('tab.palettes'));
    await page.waitForFunction(() => document.querySelectorAll('.palette-card').length === 4);
    const firstCard = () => page.evaluate(() => {
      const card = document.querySelector('.palette-card');
      const add = card.querySelector('.swatch.add');
      return { colours: card.querySelectorAll('.swatch:not(.add)').length, disabled: add.classList.contains('disabled'), title: add.title };
    });
    const addColour = () => page.evaluate(() => document.querySelector('.palette-card .swatch.add').click());
    const full = { colours: 256, disabled: true, title: FULL_PALETTE[lang] };
    assert.deepStrictEqual(await firstCard(), full);
    await addColour();
    assert.deepStrictEqual(await firstCard(), full);
    // One colour fewer: "+" adds one again, and no more.
    await page.evaluate(() => [...document.querySelector('.palette-card').querySelectorAll('.swatch:not(.add)')].pop().click());
    await clickButton(page, '.colour-editor', run.label('palette.removeColour'));
    assert.deepStrictEqual(await firstCard(), { colours: 255, disabled: false, title: run.label('palette.addColour') });
    await addColour();
    await addColour();
    assert.deepStrictEqual(await firstCard(), full);
    await page.hover('.palette-card .swatch.add');
    await shots(run, `details-palette-full-${lang}`);
    // What "+" made can be written: the first palette keeps 256 colours.
    await clickButton(page, '.palette-card header', run.label('palette.apply'));
    await page.waitForFunction(() => !document.querySelector('.palette-card .badge.warn'), { timeout: 15000 });
    assert.strictEqual(fs.readFileSync(file).readUInt32LE(36), 256);
    assert.deepStrictEqual(run.errors, []);
  });
}

for (const lang of LANGUAGES) {
  test(`[${lang}] the palette editor shows the palettes the archive holds: an emptied first one, and the one left in place of the last`, async (t) => {
    const run = await startInLanguage(t, lang);
    const { page } = run;
    const archive = copyFixture('game.vro');
    const hero = 'sprite/character/hero.img';
    const record = manifest.entries.findIndex((e) => e.name === hero);
    await openByDialog(run, [archive]);
    await selectEntry(page, hero);
    await showTab(page, run.label('tab.palettes'));
    await page.waitForFunction(() => document.querySelectorAll('.palette-card').length === 3);
    const stored = await page.evaluate((key, name) => zan.zanka_GetSubFileInfo(key, name, 'IMGPALETTE'), archive, hero);
    // The palettes and colours as the editor and the entry's header show them.
    const shown = () => page.evaluate(() => ({
      cards: [...document.querySelectorAll('.palette-card header .muted')].map((count) => count.textContent),
      badge: [...document.querySelectorAll('.detail-head .badge')].map((badge) => badge.textContent).pop(),
    }));
    const colours = (n) => run.label(`palette.colours.${n === 1 ? 'one' : 'other'}`).replace('{count}', n);
    const palettes = (n) => run.label(`detail.palettes.${n === 1 ? 'one' : 'other'}`).replace('{count}', n);
    const statusSays = (text) => page.waitForFunction((words) => document.querySelector('.statusbar .message').textContent === words,
      { timeout: 15000 }, text);

    // The first palette emptied of its seven colours and applied: the archive
    // holds it empty beside the two others, and so does the editor.
    for (let i = stored[0].length; i > 0; i--) {
      await page.evaluate(() => document.querySelector('.palette-card .swatch:not(.add)').click());
      await clickButton(page, '.colour-editor', run.label('palette.removeColour'));
    }
    await clickButton(page, '.palette-card header', run.label('palette.apply'));
    await statusSays(run.label('palette.applied').replace('{number}', 1));
    const nodes = Array(manifest.hero.frames).fill({});
    checkSprite(archive, record, { version: 6, palettes: [[], stored[1], stored[2]], nodes });
    await page.waitForFunction(() => document.querySelectorAll('.palette-card').length === 3);
    assert.deepStrictEqual(await shown(), { cards: [colours(0), colours(7), colours(7)], badge: palettes(3) });
    await shots(run, `details-palette-emptied-${lang}`);

    // The three removed one after the other: the archive stores no version-6
    // sprite without a palette and keeps one of a single transparent colour;
    // the last removal says so before and after.
    for (let left = 3; left > 0; left--) {
      await clickButton(page, '.palette-card header', run.label('palette.remove'));
      await page.waitForSelector('.dialog footer');
      const asked = await page.evaluate(() => document.querySelector('.dialog p').textContent);
      const text = left === 1 ? 'palette.removeLastText' : 'palette.removeText';
      assert.strictEqual(asked, run.label(text).replace('{number}', 1).replace('{entry}', hero));
      if (left === 1) await shots(run, `details-palette-last-${lang}`);
      await dialogButton(page, run.label('palette.remove'));
      await statusSays(run.label(left === 1 ? 'palette.removedLast' : 'palette.removed').replace('{number}', 1));
    }
    checkSprite(archive, record, { version: 6, palettes: [[0]], nodes });
    await page.waitForFunction(() => document.querySelectorAll('.palette-card').length === 1);
    assert.deepStrictEqual(await shown(), { cards: [colours(1)], badge: palettes(1) });
    await shots(run, `details-palette-none-left-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

// Merged into sprite/character/hero.img (version 6, 8 frames of palette
// pixels, 3 palettes): sprite/effect/spark.img (12 frames) and a text file,
// which is no sprite and is left out at its question.
const MERGE = {
  en: {
    note: 'sprite/character/hero.img will be written as a version-2 sprite of A8R8G8B8 (32-bit) frames without palettes; ' +
      'it is now a version-6 sprite of 8-bit palette frames with 3 palettes.',
    chosen: 'A1R5G5B5 (16-bit) frames',
    done: (file) => `Merged 2 of 3 sources into hero.img; ${file} was left out: it cannot be read as a sprite.`,
  },
  zh: {
    note: 'sprite/character/hero.img 将写成版本 2 的精灵，帧为 A8R8G8B8（32 位），没有调色板；它现在是版本 6 的精灵，帧为 8 位调色板，有 3 个调色板。',
    chosen: '帧为 A1R5G5B5（16 位）',
    done: (file) => `已将 3 个来源中的 2 个合并到 hero.img；${file} 未合并：它无法作为精灵读取。`,
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] the merge dialog says what the merged sprite will be; its end counts the dialog's sources, naming those left out`, async (t) => {
    const run = await startInLanguage(t, lang);
    const { page } = run;
    const expected = MERGE[lang];
    const archive = copyFixture('game.vro');
    await openByDialog(run, [archive]);
    await selectEntries(page, 'sprite/effect/spark.img', 'sprite/character/hero.img');
    await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === 'sprite/character/hero.img');
    await menuCommand(page, run.label('menu.edit'), run.label('command.mergeSprites'));
    await page.waitForSelector('.dialog .name-list .source');
    const note = () => page.evaluate(() => document.querySelector('.dialog .hint.warn').textContent);
    assert.strictEqual(await note(), expected.note);
    // Another pixel format chosen: the note follows it.
    const chooseFormat = (value) => page.evaluate((v) => {
      const select = document.querySelector('.dialog select');
      select.value = v;
      select.dispatchEvent(new Event('change'));
    }, String(value));
    await chooseFormat(0xa1);
    assert.ok((await note()).includes(expected.chosen), await note());
    await chooseFormat(0);
    const notSprite = path.join(fixtures, 'replacement.txt');
    run.answer(notSprite);
    await clickButton(page, '.dialog', run.label('merge.addFiles'));
    await page.waitForFunction(() => document.querySelectorAll('.dialog .name-list .source').length === 3);
    await shots(run, `details-merge-${lang}`);
    // The text file cannot be read as a sprite: left out (Ignore); the entry's
    // own frames are fewer than the spark's: merged all the same (Yes).
    run.answer(ID_IGNORE, ID_YES);
    await dialogButton(page, run.label('merge.confirm'));
    assert.strictEqual(await statusWith(page, 'hero.img'), expected.done(notSprite));
    assert.strictEqual(messageBoxes(run).length, 2, messageBoxes(run).join('\n'));
    const order = manifest.entries.findIndex((e) => e.name === 'sprite/character/hero.img');
    checkSprite(archive, order, { version: 2, palettes: [], nodes: Array(12).fill({ format: 16, type: 6 }) });
    await shots(run, `details-merged-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

for (const lang of LANGUAGES) {
  test(`[${lang}] a confirmation of what cannot be undone has Cancel as its default: Enter loses nothing`, async (t) => {
    const run = await startInLanguage(t, lang);
    const { page } = run;
    const archive = copyFixture('game.vro');
    const before = fs.readFileSync(archive);
    await openByDialog(run, [archive]);
    const confirmations = [
      ['delete', async () => {
        await selectEntry(page, 'script/readme.txt');
        await page.keyboard.press('Delete');
      }],
      ['replace', async () => {
        run.answer(path.join(fixtures, 'replacement.txt'));
        await menuCommand(page, run.label('menu.edit'), run.label('command.replace'));
      }],
      ['palette removal', async () => {
        await selectEntry(page, 'sprite/character/hero.img');
        await showTab(page, run.label('tab.palettes'));
        await page.waitForSelector('.palette-card');
        await clickButton(page, '.palette-card', run.label('palette.remove'));
      }],
    ];
    for (const [what, ask] of confirmations) {
      await ask();
      await page.waitForSelector('.dialog footer');
      assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), run.label('button.cancel'), what);
      if (what === 'delete') await shots(run, `details-delete-${lang}`);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.querySelector('.dialog'));
    }
    assert.ok(fs.readFileSync(archive).equals(before));
    assert.strictEqual(await page.evaluate(() => zanUi.state.current.entries.length), manifest.entries.length);
    assert.deepStrictEqual(run.errors, []);
  });
}
