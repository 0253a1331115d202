'use strict';
// End-to-end tests of an open archive's file under the program: the page's
// file, download and sound functions never remove, move or replace it (nor a
// folder on the way to it); an archive that another program deleted or
// replaced is still read, but no edit answers true for a change that reached
// no file; what a killed rebuild left goes when the archive is opened; and
// download destinations that are not whole paths stay beneath the temporary
// folder. Every call is made by the real page of the real program.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { openPage, waitForPage, tempDir, root } = require('./harness');

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// The archives of tests/api/edit_fixtures.py, edit.vro placed at
// top/game/edit.vro of a folder of the test's own.
function makeArchive(t) {
  const dir = tempDir(t, 'zan-e2e-files-');
  execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'api', 'edit_fixtures.py'), path.join(dir, 'in')]);
  const archive = path.join(dir, 'top', 'game', 'edit.vro');
  fs.mkdirSync(path.dirname(archive), { recursive: true });
  fs.copyFileSync(path.join(dir, 'in', 'edit.vro'), archive);
  return { dir, archive, other: path.join(dir, 'in', 'other.vro') };
}

// A local server that answers every request with body.
async function serve(t, body) {
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Length', body.length);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  return `http://127.0.0.1:${server.address().port}/file.bin`;
}

// Starts a download with a callback that records every report (state last)
// and answers nothing; resolves with the reports once the last URL ended.
async function download(page, urls, lines) {
  await page.evaluate((u, l) => {
    window.downloads = [];
    zan.addDownloadTask(u, l, 'tag', function () {
      window.downloads.push(Array.from(arguments));
    });
  }, urls, lines);
  const count = urls.split('\n').length;
  await waitForPage(page, (n) => window.downloads.filter((r) => r[8] !== 0 && r[8] !== 1 && r[3] === n).length > 0,
                    count);
  return page.evaluate(() => window.downloads.filter((r) => r[8] !== 1));
}

test('the page cannot remove, move or replace an open archive\'s file, nor the folders it lies in', async (t) => {
  const { dir, archive, other } = makeArchive(t);
  const url = await serve(t, Buffer.from('downloaded bytes'));
  const run = await openPage(t);
  const { page } = run;
  const before = sha256(archive);
  const answers = await page.evaluate((key, d) => ({
    opened: zan.zanka_ParseFile(key),
    removeTop: zan.removeFolder(d + '/top'),
    removeGame: zan.removeFolder(d + '\\top\\game\\'),
    moveGame: zan.moveFile(d + '/top/game', d + '/moved'),
    moveTop: zan.moveFile(d + '/top', d + '/moved'),
    play: zan.playSound(key, 'AUTOREMOVE'),
    stop: zan.stopSound(),
    // A sound marked before its file was opened as an archive: the file
    // stays when the sound goes.
    playOther: zan.playSound(d + '/in/other.vro', 'AUTOREMOVE'),
    openedOther: zan.zanka_ParseFile(d + '/in/other.vro'),
    stopOther: zan.stopSound(),
  }), archive, dir);
  assert.deepStrictEqual(answers, {
    opened: 1, removeTop: false, removeGame: false, moveGame: false, moveTop: false,
    play: false, stop: true, playOther: false, openedOther: 1, stopOther: true,
  });
  assert.ok(fs.existsSync(other));
  assert.ok(!fs.existsSync(path.join(dir, 'moved')));

  const reports = await download(page, url, archive);
  assert.deepStrictEqual(reports.map((r) => r[8]), [0, -5]);
  assert.strictEqual(sha256(archive), before);
  await run.waitForLog(/removeFolder: .*top holds an archive open in the program/);

  // Edits still reach the archive's file: the rename is there after the
  // archive is closed and opened again.
  assert.deepStrictEqual(await page.evaluate((key) => [
    zan.zanka_RenameSubFile(key, 'a.bin', 'renamed.bin'), zan.zanka_CloseFile(key), zan.zanka_ParseFile(key),
    zan.zanka_SubFileExisted(key, 'renamed.bin')], archive), [true, true, 1, true]);
});

test('an archive deleted or replaced by another program is still read, and edits say why they fail', async (t) => {
  const { dir, archive } = makeArchive(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);

  fs.rmSync(archive);
  assert.deepStrictEqual(await page.evaluate((key) => [
    zan.zanka_RenameSubFile(key, 'a.bin', 'renamed.bin'), zan.zanka_SubFileExisted(key, 'renamed.bin'),
    zan.zanka_SubFileExisted(key, 'a.bin'), zan.zanka_GetSubFileCount(key)], archive), [false, false, true, 6]);
  assert.ok(!fs.existsSync(archive));
  await run.waitForLog(/zanka_RenameSubFile: the archive was changed or removed on disk; open it again/);

  // Replaced by a copy of another archive, as an update would: the rebuild
  // writes nothing over it.
  fs.copyFileSync(path.join(dir, 'in', 'other.vro'), archive + '.new');
  fs.renameSync(archive + '.new', archive);
  const replaced = sha256(archive);
  assert.deepStrictEqual(await page.evaluate((key) => [zan.zanka_RemoveImg(key, 'b.bin'),
                                                       zan.zanka_GetSubFileCount(key)], archive), [false, 6]);
  assert.strictEqual(sha256(archive), replaced);
  assert.deepStrictEqual(fs.readdirSync(path.dirname(archive)), ['edit.vro']);
  await run.waitForLog(/zanka_RemoveImg: the archive was changed or removed on disk; open it again/);
});

test('opening an archive removes what a killed rebuild left beside it', async (t) => {
  const { archive } = makeArchive(t);
  // A rebuild's temporary file whose process died: nothing holds its mark.
  const left = path.join(path.dirname(archive), '.edit.vro.k1ll3d00.tmp');
  fs.copyFileSync(archive, left);
  const run = await openPage(t);
  assert.strictEqual(await run.page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  assert.deepStrictEqual(fs.readdirSync(path.dirname(archive)), ['edit.vro']);
});

test('a download line that is not a whole path stays beneath the temporary folder', async (t) => {
  const temp = tempDir(t, 'zan-e2e-tmp-');
  const outside = tempDir(t, 'zan-e2e-outside-');
  fs.symlinkSync(outside, path.join(temp, 'linked'));
  const body = Buffer.from('downloaded bytes');
  const url = await serve(t, body);
  const run = await openPage(t, { env: { TMPDIR: temp } });
  const lines = ['../escape.bin', 'D:\\x.bin', 'linked/x.bin', 'sub\\ok.bin'];
  const reports = await download(run.page, lines.map(() => url).join('\n'), lines.join('\n'));
  assert.deepStrictEqual(reports.map((r) => [r[3], r[8], r[2]]), [
    [1, 0, ''], [1, -5, '../escape.bin'], [2, 0, ''], [2, -5, 'D:/x.bin'], [3, 0, ''], [3, -5, path.join(temp, 'linked', 'x.bin')],
    [4, 0, ''], [4, 2, path.join(temp, 'sub', 'ok.bin')]]);
  assert.deepStrictEqual(fs.readFileSync(path.join(temp, 'sub', 'ok.bin')), body);
  assert.ok(!fs.existsSync(path.join(path.dirname(temp), 'escape.bin')));
  assert.deepStrictEqual(fs.readdirSync(outside), []);
  assert.deepStrictEqual(fs.readdirSync(temp).sort(), ['linked', 'sub']);
});

test('a password tag finds an entry by the name it is stored under', async (t) => {
  const dir = tempDir(t, 'zan-e2e-tag-');
  const archive = path.join(dir, 'odd.vro');
  execFileSync('/usr/bin/python3', [path.join(root, 'tests', 'edit', 'vro_checker.py'), 'build', archive,
    JSON.stringify({ digest: true, items: [{ name: 'odd/x|y.txt', text: 'odd' }] })]);
  const run = await openPage(t);
  assert.deepStrictEqual(await run.page.evaluate((key) => [
    zan.zanka_ParseFile(key), zan.zanka_SubFileExisted(key, 'odd/x_y.txt'), zan.zanka_PasswordFile(key, 'odd/x|y.txt', 5),
  ], archive), [1, true, true]);
});
