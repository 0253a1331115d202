'use strict';
// End-to-end tests of what a page callback receives from the program's
// workers: the seven values of each report and question as the record gives
// them (operation, status, subject, index, target, done, total), then the
// reason and the extras a question carries for the page's words. The real
// program and its page (uiSession.js); the expected values are worked out
// here from the fixtures, never read from the program.

const test = require('node:test');
const assert = require('node:assert');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const {
  work, fixtures, manifest, copyFixture, startUi, press, openByDialog, selectEntry, selectEntries, outcome,
  menuCommand, dialogButton, openTool, messageBoxes, shots,
} = require('./uiSession');

const MERGE_FRAME_COUNT = 0x10000002;
const LIST_OPEN = 0x10000001;
const LIST_SIZE = 0x10000002;
const LIST_DIGEST = 0x10000003;
const PICTURE_UNREADABLE = 0x10000001;
const FINAL = 0x20000000;
const ID_NO = 7;

// Wraps the page's native function name so that each call of a callback it
// is given records the values the program passed (in window.received[name])
// before the page's own callback answers; window.answerFirst(values), when
// it gives a number, answers in the page's place, as another page would.
// window.calledWith[name] holds the other arguments of the last call.
async function recordCallbacks(page, name) {
  await page.evaluate((fn) => {
    window.received = window.received || {};
    window.calledWith = window.calledWith || {};
    const received = (window.received[fn] = []);
    const real = window.zan[fn];
    window.zan[fn] = (...args) => {
      window.calledWith[fn] = args.filter((arg) => typeof arg !== 'function');
      return real(...args.map((arg) => (typeof arg !== 'function' ? arg : (...values) => {
        received.push(values);
        const own = window.answerFirst ? window.answerFirst(values) : undefined;
        return Number.isInteger(own) ? own : arg(...values);
      })));
    };
  }, name);
}

// The values received by name's callbacks once its final report is in.
async function receivedUntilFinal(page, name) {
  await page.waitForFunction((fn) => (window.received[fn] || []).some((v) => (v[1] & 0x20000000) !== 0),
    { timeout: 30000 }, name);
  return page.evaluate((fn) => window.received[fn], name);
}

// The program with a copy of game.vro open, and the copy's bytes before.
async function withGameOpen(t) {
  const run = await startUi(t);
  const archive = copyFixture('game.vro');
  const before = fs.readFileSync(archive);
  await openByDialog(run, [archive]);
  return { run, page: run.page, archive, before };
}

const withStatus = (values, status) => values.filter((v) => v[1] === status);
const sha256 = (text) => crypto.createHash('sha256').update(text).digest('hex').toUpperCase();

test('the merge\'s question about a source of fewer frames: its place among the sources, their number, then both counts', async (t) => {
  const { run, page } = await withGameOpen(t);
  await selectEntries(page, 'sprite/effect/spark.img', '界面/按钮.img', 'sprite/ui/button.img');
  await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === 'sprite/ui/button.img');
  await recordCallbacks(page, 'zanka_MergeImg');
  await menuCommand(page, 'Edit', 'Merge sprites into this entry…');
  await page.waitForSelector('.dialog .name-list .source');
  run.answer(ID_NO, ID_NO);
  await dialogButton(page, 'Merge');
  await outcome(page, /^Merged 3 sources into button\.img\.$/);

  const received = await receivedUntilFinal(page, 'zanka_MergeImg');
  const [, target, sources] = await page.evaluate(() => window.calledWith.zanka_MergeImg);
  const lines = sources.split('\n');
  // A report names a source by its line up to the last '?' (the options follow it).
  const sourceOf = (line) => (line.includes('?') ? line.slice(0, line.lastIndexOf('?')) : line);
  // Frames of each source, from the fixtures: spark 12, the button 2 and a link, 按钮 1.
  const frames = { 'sprite/effect/spark.img': manifest.spark.frames, 'sprite/ui/button.img': 3, '界面/按钮.img': 1 };
  // The page names an entry by its place in the archive (U+0007 and digits) or by its name.
  const entryOf = (line) => {
    const entry = sourceOf(line).split('|')[1];
    return entry.startsWith('\u0007') ? manifest.entries[Number(entry.slice(1))].name : entry;
  };
  const framesOf = (line) => frames[entryOf(line)];
  const longest = Math.max(...lines.map(framesOf));
  // Every line is a usable source, so a source's place among them is its line's.
  const expected = lines.map((line, k) => ({ line, k })).filter(({ line }) => framesOf(line) !== longest)
    .map(({ line, k }) => ['MergeImg', MERGE_FRAME_COUNT, '', -1, sourceOf(line), k + 1, lines.length, '',
      framesOf(line), longest]);
  assert.strictEqual(expected.length, 2);
  assert.deepStrictEqual(withStatus(received, MERGE_FRAME_COUNT), expected);
  // The page's words come from the counts after the record.
  const asked = messageBoxes(run);
  assert.strictEqual(asked.length, 2, JSON.stringify(asked));
  expected.forEach((question, i) => {
    const count = question[8] === 1 ? 'one frame' : `${question[8]} frames`;
    assert.ok(asked[i].includes(`has ${count}; the longest source has ${longest} frames.`), asked[i]);
  });
  assert.deepStrictEqual(received.at(-1), ['MergeImg', FINAL, target, -1, sources, 1, 1, '']);
  assert.deepStrictEqual(run.errors, []);
});

test('the list check\'s size and digest questions carry the record\'s subject, and what was found after it', async (t) => {
  const folder = fs.mkdtempSync(path.join(work, 'list-'));
  fs.cpSync(path.join(fixtures, 'list'), folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'a.txt'), 'ALPHA');  // the listed size, other content
  const list = path.join(folder, 'files.lst');
  const run = await startUi(t);
  const { page } = run;
  await recordCallbacks(page, 'zanka_EnumListFile');
  run.answer(list);
  await openTool(page, 'Check a file list');
  await dialogButton(page, 'Check');
  const received = await receivedUntilFinal(page, 'zanka_EnumListFile');

  // The list's records in its order (paths without regard to case), as
  // files.lst was written: path, size, flag, digest type 0 (SHA-256), digest.
  const records = [['\\a.txt', 'alpha'], ['\\b.txt', 'bravo'], ['\\c.txt', 'charlie'], ['\\sub\\d.txt', 'delta']]
    .map(([name, content]) => `${name}\n${content.length}\n0\n0\n${sha256(content)}`);
  const progress = withStatus(received, 0);
  assert.deepStrictEqual(progress, records.map((subject, p) => ['EnumListFile', 0, subject, -1, list, p + 1, 4, '']));
  assert.deepStrictEqual(withStatus(received, LIST_DIGEST),
    [['EnumListFile', LIST_DIGEST, records[0], -1, list, 1, 4, '', sha256('ALPHA')]]);
  assert.deepStrictEqual(withStatus(received, LIST_SIZE),
    [['EnumListFile', LIST_SIZE, records[1], -1, list, 2, 4, '', 'bravo, longer than listed'.length]]);
  assert.deepStrictEqual(withStatus(received, LIST_OPEN), []);
  assert.deepStrictEqual(received.at(-1), ['EnumListFile', FINAL, '', -1, list, 1, 1, '']);
  // The dialog's notes come from what was found.
  const notes = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.result-row')]
    .map((row) => [row.children[0].textContent, row.children[2].textContent])));
  assert.strictEqual(notes['a.txt'], `listed ${sha256('alpha')}, found ${sha256('ALPHA')}`);
  assert.strictEqual(notes['b.txt'], 'listed 5 bytes, found 25 bytes');
  await shots(run, 'reports-verify');
  assert.deepStrictEqual(run.errors, []);
});

test('a picture that cannot be decoded, answered 1 by the page: the import ends as a failure, the archive unchanged', async (t) => {
  const picture = path.join(fs.mkdtempSync(path.join(work, 'picture-')), 'noise.png');
  fs.writeFileSync(picture, crypto.randomBytes(300));
  const { run, page, archive, before } = await withGameOpen(t);
  await selectEntry(page, 'sprite/ui/button.img');
  await recordCallbacks(page, 'zanka_ModifyTextures');
  // Another page's "give up" on the picture's question.
  await page.evaluate((status) => { window.answerFirst = (values) => (values[1] === status ? 1 : undefined); },
    PICTURE_UNREADABLE);
  await press(page, 'Control', 'KeyI');
  await page.waitForSelector('.dialog');
  run.answer(picture);
  await dialogButton(page, 'Browse…');
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Import').click());
  const received = await receivedUntilFinal(page, 'zanka_ModifyTextures');
  const [key, entry, list, given] = await page.evaluate(() => window.calledWith.zanka_ModifyTextures);
  assert.strictEqual(given, picture);
  // The frames the page chose (the selected ones, or every one of the button's 3).
  const listed = list === '' ? [0, 1, 2] : list.split(',').map(Number);

  const questions = withStatus(received, PICTURE_UNREADABLE);
  assert.strictEqual(questions.length, 1);
  assert.deepStrictEqual(questions[0].slice(0, 7),
    ['ModifyTextures', PICTURE_UNREADABLE, entry, Math.min(...listed), picture, 1, listed.length]);
  assert.match(questions[0][7], /PNG/);  // the reason
  assert.strictEqual(questions[0].length, 8);
  assert.deepStrictEqual(received.at(-1).slice(0, 7), ['ModifyTextures', FINAL | 4, entry, -1, picture, 1, 1]);
  assert.ok(received.every((v) => v[0] === 'ModifyTextures'), 'no rebuild was reported');
  await outcome(page, /^Could not import pictures into sprite\/ui\/button\.img: /);
  assert.ok(fs.readFileSync(archive).equals(before), 'the archive is unchanged');
  assert.strictEqual(key, await page.evaluate(() => zanUi.state.current.key));
  assert.deepStrictEqual(messageBoxes(run), []);
  assert.deepStrictEqual(run.errors, []);
});

test('frame edits of a list that names a frame twice ("1,1,2") count the list as given: total 3', async (t) => {
  const { run, page } = await withGameOpen(t);
  const hero = 'sprite/character/hero.img';
  const picture = path.join(fixtures, 'pictures', '0.png');
  const edits = [
    { name: 'zanka_RelinkTextureBatch', operation: 'RelinkTextureBatch', args: [hero, '1,1,2', 0], target: '' },
    { name: 'zanka_ModifyTextures', operation: 'ModifyTextures', args: [hero, '1,1,2', picture, 0, ''], target: picture },
  ];
  for (const edit of edits) {
    const received = await page.evaluate((fn, args) => new Promise((resolve) => {
      const values = [];
      const started = zan[fn](zanUi.state.current.key, ...args, (...v) => {
        values.push(v);
        if (v[1] & 0x20000000) resolve(values);
        return 0;
      });
      if (started !== true) resolve([['not started', started]]);
    }), edit.name, edit.args);
    // Frames 1 and 2 are announced once each, in frame order, out of 3.
    assert.deepStrictEqual(received.filter((v) => v[0] === edit.operation && v[1] === 0),
      [[edit.operation, 0, hero, 1, edit.target, 1, 3, ''], [edit.operation, 0, hero, 2, edit.target, 2, 3, '']],
      edit.operation);
    assert.deepStrictEqual(received.at(-1), [edit.operation, FINAL, hero, -1, edit.target, 1, 1, '']);
  }
  assert.deepStrictEqual(run.errors, []);
});
