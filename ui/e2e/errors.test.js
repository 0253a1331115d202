'use strict';
// End-to-end tests of the default UI pack on files and steps that go wrong:
// every failure says why (which way a file is not an archive, which
// character a name cannot hold, why a download or a frame failed, which
// picture of an import is missing, after which nothing is imported), and an
// archive cut short is opened and extracted with its unreadable entries
// named and skipped at once. The real program, its page driven as a user
// would (uiSession.js).

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const {
  work, fixtures, copyFixture, startUi, openByDialog, selectEntry, outcome, menuCommand, press,
  chooseFolderAndExtract, downloadInto, serveHttp, freePort, typeNewName, frameSaysWhy, messageBoxes, shots, statusText,
} = require('./uiSession');

const broken = path.join(fixtures, 'broken');

// The texts of the notices in the corner, newest last.
const notices = (page) => page.evaluate(() => [...document.querySelectorAll('.toast .text')].map((n) => n.textContent));

test('a file that cannot be opened says which way it is not an archive', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  const names = ['empty.vro', 'random.vro', 'cut-index.vro', 'folder.vro', 'gone.vro'];
  run.answer(names.map((name) => path.join(broken, name)).join('|'));
  await press(page, 'Control', 'KeyO');
  await page.waitForSelector('.toast.error');
  const [text] = await notices(page);
  const lines = text.split('\n');
  const expected = [
    /empty\.vro: the file is empty\.$/,
    /random\.vro: it is neither an archive nor a sprite file: it begins with no known magic\.$/,
    /cut-index\.vro: the archive's index is cut short at byte 2,760: its 40 entries need 10,580 bytes\.$/,
    /folder\.vro: it is a folder\.$/,
    /gone\.vro: it cannot be read: no such file or directory\.$/,
  ];
  assert.strictEqual(lines.length, expected.length, text);
  expected.forEach((pattern, i) => assert.match(lines[i], pattern));
  assert.strictEqual(await page.evaluate(() => zanUi.state.archives.length), 0);
  await shots(run, 'errors-open');
  assert.deepStrictEqual(run.errors, []);
});

test('an archive cut short: opening says how many entries cannot be read, extraction skips them all at once', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(broken, 'truncated.vro')]);
  await page.waitForSelector('.toast.error');
  assert.match((await notices(page)).join('\n'),
    /Opened truncated\.vro, but 16 of its 40 entries cannot be read: their data lies past the end of the file \(34,612 bytes\)/);
  // The notice read, the status line is made plain again for what follows.
  await page.evaluate(() => {
    document.querySelectorAll('.toast').forEach((toast) => toast.remove());
    document.querySelector('.statusbar .message').className = 'message';
  });

  // Whole archive: the first entry whose data is missing asks, and Yes
  // skips it and the fifteen after it without asking again.
  const YES = 6;
  const out = path.join(work, 'out-truncated');
  await menuCommand(page, 'Extract', 'Extract whole archive');
  await chooseFolderAndExtract(run, out, YES);
  await outcome(page, /Extracted 24 entries of truncated\.vro into .*\. 16 entries were skipped: their data is missing from the archive\./);
  const asked = messageBoxes(run);
  assert.strictEqual(asked.length, 1, asked.join('\n'));
  assert.match(asked[0], /data\/part24\.bin cannot be extracted: its data, bytes 34,612 to 35,612, lies past the end of the archive \(34,612 bytes\)\. The archive is cut short\./);
  assert.match(asked[0], /style 0x33/);
  const written = fs.readdirSync(path.join(out, 'truncated', 'data')).sort();
  assert.deepStrictEqual(written, [...Array(24).keys()].map((i) => `part${String(i).padStart(2, '0')}.bin`));
  await shots(run, 'errors-truncated');

  // Cancel at the question stops there, and the message names the archive
  // and counts the files that were written before (those whose copies were
  // under way are not), as they are on the disk.
  const CANCEL = 2;
  fs.rmSync(out, { recursive: true, force: true });
  await menuCommand(page, 'Extract', 'Extract whole archive');
  await chooseFolderAndExtract(run, out, CANCEL);
  await outcome(page, /^Extraction of truncated\.vro stopped, as you chose \(.*\)\.$/);
  const kept = fs.existsSync(out) ? fs.readdirSync(out, { recursive: true })
    .filter((name) => fs.statSync(path.join(out, name)).isFile()).length : 0;
  const said = { 0: 'nothing was written', 1: 'the one file written is complete' }[kept] ?? `the ${kept} files written are complete`;
  assert.strictEqual(await statusText(page), `Extraction of truncated.vro stopped, as you chose (${said}).`);
  assert.strictEqual(messageBoxes(run).length, 2);
  assert.deepStrictEqual(run.errors, []);
});

test('a name with a character the archive cannot store names the character', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  const archive = copyFixture('game.vro');
  const before = fs.readFileSync(archive);
  await openByDialog(run, [archive]);
  await selectEntry(page, 'script/readme.txt');
  await typeNewName(page, 'script/read\u0E01me.txt');
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Rename').click());
  await outcome(page, /^Could not rename script\/readme\.txt: "\u0E01" \(U\+0E01\) cannot be written in code page CP936\.$/);
  assert.ok(fs.readFileSync(archive).equals(before));
  await shots(run, 'errors-rename');
  assert.deepStrictEqual(run.errors, []);
});

test('a download that failed says why: not found, refused', async (t) => {
  const base = await serveHttp(t, (request, response) => {
    response.writeHead(request.url === '/here.bin' ? 200 : 404, { 'Content-Length': 3 });
    response.end('abc');
  });
  const closed = await freePort();
  const urls = [`${base}/here.bin`, `${base}/missing.bin`, `http://127.0.0.1:${closed}/refused.bin`];
  const run = await startUi(t);
  const { page } = run;
  await downloadInto(run, urls, path.join(work, 'out-download-why'));
  const rows = await page.evaluate(() => [...document.querySelectorAll('.result-row')]
    .map((row) => [row.querySelector('.state').textContent, row.querySelector('.note').textContent]));
  assert.deepStrictEqual(rows.map((row) => row[0]), ['done', 'failed', 'failed']);
  assert.strictEqual(rows[1][1], 'not found (404)');
  assert.match(rows[2][1], new RegExp(`^connection refused \\(cannot connect to 127\\.0\\.0\\.1:${closed}\\)`));
  await shots(run, 'errors-download');
  assert.deepStrictEqual(run.errors, []);
});

test('a frame that cannot be drawn says why, in the viewer and on its thumbnail', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [path.join(broken, 'frames.vro')]);
  await selectEntry(page, 'sprite/damaged.img');
  const why = 'This frame cannot be drawn: frame data cannot be inflated.';
  await frameSaysWhy(page, why);
  await shots(run, 'errors-frame');
  // Back to it from a frame that is drawn: it says so again, and shows no
  // other frame's picture in its place.
  await page.keyboard.press('Home');
  await page.waitForFunction(() => document.querySelector('.viewer .stage img')?.complete &&
    document.querySelector('.viewer .nav .where').textContent === '#1 / 2');
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.querySelector('.viewer .nav .where').textContent === '#2 / 2');
  assert.deepStrictEqual(await page.evaluate(() => ({
    note: document.querySelector('.viewer .stage .failed')?.textContent,
    pictures: document.querySelectorAll('.viewer .stage img').length,
  })), { note: why, pictures: 0 });
  assert.deepStrictEqual(run.errors, []);
});

test('a picture missing from an import is called missing; stopping there leaves the sprite as it was', async (t) => {
  const run = await startUi(t);
  const { page } = run;
  const archive = copyFixture('game.vro');
  const before = fs.readFileSync(archive);
  await openByDialog(run, [archive]);
  await selectEntry(page, 'sprite/ui/button.img');
  await press(page, 'Control', 'KeyI');
  await page.waitForSelector('.dialog');
  await page.evaluate(() => [...document.querySelectorAll('.dialog .segmented button')].find((b) => b.textContent === 'A folder of pictures').click());
  await page.evaluate(() => [...document.querySelectorAll('.dialog .segmented button')].find((b) => b.textContent.startsWith('All')).click());
  // The folder holds 0.png and 1.png: the third frame's picture is missing.
  const CANCEL = 2;
  run.answer(path.join(fixtures, 'pictures'), CANCEL);
  await page.evaluate(() => [...document.querySelectorAll('.dialog button')].find((b) => b.textContent === 'Browse…').click());
  await page.evaluate(() => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === 'Import').click());
  await outcome(page, /^Could not import pictures into sprite\/ui\/button\.img: .*2\.png.*missing/);
  const asked = messageBoxes(run);
  assert.strictEqual(asked.length, 1, asked.join('\n'));
  assert.ok(asked[0].includes(`The picture ${path.join(fixtures, 'pictures', '2.png')} cannot be used: it is missing.`), asked[0]);
  assert.match(asked[0], /Retry tries again, Cancel stops the import and leaves the sprite as it was\./);
  assert.ok(fs.readFileSync(archive).equals(before), 'the archive is unchanged');
  await shots(run, 'errors-import');
  assert.deepStrictEqual(run.errors, []);
});
