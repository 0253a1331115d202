'use strict';
// End-to-end tests of an open archive's file under the program: the page's
// file, download and sound functions never remove, move or replace it (nor a
// folder on the way to it), nor do its tasks when it was opened after they
// started; an archive that another program deleted or replaced is still
// read, but no edit answers true for a change that reached no file, and a
// file put in the archive's place while the page was asked is never
// replaced; what a killed rebuild left goes when the archive is opened, but
// no file in use; and download destinations that are not whole paths stay
// beneath the temporary folder. Every call is made by the real page of the
// real program.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawn } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { openPage, waitForPage, recordReports, finalReports, tempDir, root, kPatience } = require('./harness');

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

// Another program that holds a shared lock on file (as an instance of this
// program, or the game, holds its archives) until the test ends.
async function holdLock(t, file) {
  const holder = spawn('/usr/bin/python3', ['-c', [
    'import fcntl, sys',
    'f = open(sys.argv[1], "rb")',
    'fcntl.flock(f, fcntl.LOCK_SH)',
    'print("held", flush=True)',
    'sys.stdin.read()',
  ].join('\n'), file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => holder.once('exit', resolve));
  t.after(() => {
    holder.stdin.end();
    return ended;
  });
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    ended.then(() => reject(new Error(`the lock on ${file} could not be held`)));
  });
}

// Waits until file exists.
async function waitForFile(file) {
  const deadline = Date.now() + kPatience;
  while (!fs.existsSync(file)) {
    if (Date.now() > deadline) throw new Error(`${file} did not appear`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The hidden files in folder: what a replacement under way or killed leaves.
const hidden = (folder) => fs.readdirSync(folder).filter((name) => name.startsWith('.'));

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

test('opening an archive removes what a killed rebuild left beside it, and no file in use', async (t) => {
  const { archive, other } = makeArchive(t);
  const folder = path.dirname(archive);
  // A rebuild's temporary file whose process died: nothing holds its mark.
  fs.copyFileSync(archive, path.join(folder, '.edit.vro.k1ll3d00.tmp'));
  // Files of such names that are in use: one open as an archive in the
  // program, one that another program holds locked.
  const opened = path.join(folder, '.edit.vro.0pened00.tmp');
  const locked = path.join(folder, '.edit.vro.l0cked00.bak');
  fs.copyFileSync(other, opened);
  fs.copyFileSync(other, locked);
  await holdLock(t, locked);
  const run = await openPage(t);
  assert.deepStrictEqual(await run.page.evaluate((o, key) => [zan.zanka_ParseFile(o), zan.zanka_ParseFile(key),
                                                              zan.zanka_GetSubFileCount(o)], opened, archive), [1, 1, 2]);
  assert.deepStrictEqual(fs.readdirSync(folder).sort(), ['.edit.vro.0pened00.tmp', '.edit.vro.l0cked00.bak', 'edit.vro']);
});

test('another instance that opens an archive where an extraction writes leaves the extraction\'s file alone',
     async (t) => {
  const dir = tempDir(t, 'zan-e2e-instances-');
  const build = (file, items) => execFileSync('/usr/bin/python3', [
    path.join(root, 'tests', 'edit', 'vro_checker.py'), 'build', file, JSON.stringify({ digest: true, items })]);
  // The first instance extracts the entry x.vro of source.vro into a folder
  // where an archive x.vro lies, which the second instance opens meanwhile:
  // opening it removes what dead replacements of x.vro left there.
  const source = path.join(dir, 'source.vro');
  build(source, [{ name: 'x.vro', text: 'the extracted entry' }, { name: 'y.bin', text: 'y' }]);
  const out = path.join(dir, 'out');
  fs.mkdirSync(out);
  build(path.join(out, 'x.vro'), [{ name: 'a.bin', text: 'a' }]);
  const [first, second] = [await openPage(t), await openPage(t)];
  // The first instance's page holds the extraction at its report of the
  // second entry, while the first entry's file waits to take its place.
  const asked = path.join(dir, 'asked');
  const go = path.join(dir, 'go');
  await recordReports(first.page);
  await first.page.evaluate((a, g) => {
    window.answer = (report) => {
      if (report.status === 0 && report.done === 2) {
        zan.createFolder(a);
        while (!zan.pathExisted(g)) { /* the other instance is at work */ }
      }
      return 0;
    };
  }, asked, go);
  assert.strictEqual(await first.page.evaluate((key, o) => zan.zanka_ParseFile(key) === 1 &&
    zan.zanka_ExtractSubFiles(key, 'x.vro,y.bin', o, 'EXTRACTPATH', window.record), source, out), true);
  await waitForFile(asked);
  const writing = /^\.x\.vro\.[a-z0-9]{8}\.tmp$/;
  const deadline = Date.now() + kPatience;
  while (!hidden(out).some((name) => writing.test(name))) {
    assert.ok(Date.now() < deadline, 'the extraction\'s temporary file did not appear');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }

  assert.strictEqual(await second.page.evaluate((key) => zan.zanka_ParseFile(key), path.join(out, 'x.vro')), 1);
  const stayed = hidden(out).some((name) => writing.test(name));
  fs.mkdirSync(go);
  const reports = await finalReports(first.page, 'ExtractSubFiles');
  assert.strictEqual(reports.at(-1).status, 0x20000000);
  assert.ok(stayed, 'the second instance removed the live temporary file');
  assert.strictEqual(fs.readFileSync(path.join(out, 'x.vro'), 'utf8'), 'the extracted entry');
  assert.deepStrictEqual(fs.readdirSync(out).sort(), ['x.vro', 'y.bin']);
});

test('a file another program puts at the archive\'s path while the page is asked about the swap stays', async (t) => {
  const { dir, archive, other } = makeArchive(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  // The game's updater holds the archive: the rebuild asks the page whether
  // to try again, and the page waits with its answer until the updater has
  // put its new file in the archive's place.
  await holdLock(t, archive);
  const asked = path.join(dir, 'asked');
  const answer = path.join(dir, 'answer');
  await recordReports(page);
  await page.evaluate((a, g) => {
    window.answer = (report) => {
      if (report.operation !== 'ReplaceVROFile' || report.status !== 0x10000001) return 0;
      zan.createFolder(a);
      while (!zan.pathExisted(g)) { /* the updater is at work */ }
      return 2;
    };
  }, asked, answer);
  assert.strictEqual(await page.evaluate((key, file) => zan.zanka_ReplaceSubFile(key, 'b.bin', file, window.record),
                                         archive, path.join(dir, 'in', 'entries', 'a.bin')), true);
  await waitForFile(asked);
  fs.copyFileSync(other, `${archive}.part`);
  fs.renameSync(`${archive}.part`, archive);
  const theirs = sha256(archive);
  fs.mkdirSync(answer);

  const reports = await finalReports(page, 'ReplaceSubFile');
  assert.strictEqual(reports.at(-1).status, 0x20000000 | 2);
  assert.strictEqual(sha256(archive), theirs);
  assert.deepStrictEqual(fs.readdirSync(path.dirname(archive)), ['edit.vro']);
  await run.waitForLog(/ReplaceSubFile: the archive was changed or removed on disk; open it again/);
  // The archive goes on reading its old file.
  assert.deepStrictEqual(await page.evaluate((key) => [zan.zanka_GetSubFileCount(key),
                                                       zan.zanka_SubFileExisted(key, 'c.bin')], archive), [6, true]);
});

test('an archive the page opens while a task runs is not written over when the task reaches it', async (t) => {
  const { dir, archive, other } = makeArchive(t);
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  const untouched = sha256(other);
  // A copy of another archive at the destination the task writes last; the
  // page opens it as an archive in the task's first progress report, and
  // answers the task's question about the refused file with stop.
  const destination = (name) => {
    const file = path.join(dir, 'out', name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(other, file);
    return file;
  };
  const tasks = [
    { operation: 'ExtractSubFiles', code: 2, stop: 0, file: destination('entries/b.bin'),
      start: (key, file) => zan.zanka_ExtractSubFiles(key, 'a.bin,b.bin', file.replace(/\/b\.bin$/, ''), 'EXTRACTPATH',
                                                    window.record) },
    { operation: 'ExtractPicture', code: 4, stop: -1, file: destination('pictures/1.png'),
      start: (key, file) => zan.zanka_ExtractPicture(key, 'sprite/v2.img', '0,1', file.replace(/\/1\.png$/, ''), 'PNG',
                                                   '', window.record) },
    { operation: 'TryUnpackFromFile', code: 3, stop: 0, file: destination('unpacked/b.bin'),
      start: (key, file) => zan.zanka_TryUnpackFromFile(`${key}|a.bin\n${key}|b.bin`,
                                                      `${file.replace(/b\.bin$/, 'a.bin')}\n${file}`, window.record) },
  ];
  for (const task of tasks) {
    await recordReports(page);
    await page.evaluate((file, stop) => {
      window.answer = (report) => {
        if (report.status === 0 && window.opened === undefined) window.opened = zan.zanka_ParseFile(file);
        return report.status > 0x10000000 && report.status < 0x20000000 ? stop : 0;
      };
      window.opened = undefined;
    }, task.file, task.stop);
    assert.strictEqual(await page.evaluate(`(${task.start})(${JSON.stringify(archive)}, ${JSON.stringify(task.file)})`),
                       true, task.operation);
    const reports = await finalReports(page, task.operation);
    assert.strictEqual(await page.evaluate(() => window.opened), 1, task.operation);
    assert.strictEqual(reports.at(-1).status, 0x20000000 | task.code, task.operation);
    assert.strictEqual(sha256(task.file), untouched, task.operation);
    assert.deepStrictEqual(hidden(path.dirname(task.file)), [], task.operation);
    await run.waitForLog(new RegExp(`${task.file.replace(/[.]/g, '\\.')} is an archive open in the program`));
  }

  // A download: the server holds the body back until the page has opened
  // the destination as an archive in a report of the running transfer.
  const file = destination('downloaded.bin');
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const body = Buffer.from('downloaded bytes');
  const server = http.createServer(async (request, response) => {
    response.setHeader('Content-Length', body.length);
    response.write(body.subarray(0, 1));
    await released;
    response.end(body.subarray(1));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  await page.evaluate((u, f) => {
    window.downloads = [];
    window.opened = undefined;
    zan.addDownloadTask(u, f, 'tag', function () {
      window.downloads.push(Array.from(arguments));
      if (arguments[8] === 1 && window.opened === undefined) window.opened = zan.zanka_ParseFile(f);
      return 0;
    });
  }, `http://127.0.0.1:${server.address().port}/file.bin`, file);
  await waitForPage(page, () => window.opened !== undefined);
  release();
  await waitForPage(page, () => window.downloads.some((r) => r[8] < 0 || r[8] === 2));
  const end = await page.evaluate(() => window.downloads.filter((r) => r[8] !== 1).map((r) => [r[8], r[9]]));
  // Why, as the reason (common/reason/Reason.h) that the file is an archive
  // open in the program.
  assert.deepStrictEqual(end.map((r) => r[0]), [0, -6]);
  assert.strictEqual(end[0][1], '');
  const named = file.replace(/[.]/g, '\\.');
  assert.match(end[1][1], new RegExp(`^\x1dreplace\\.fileIsProtected\x1e[^\x1f]*\x1ffile=${named}` +
    '\x1fwhat:\x1dhost\\.anOpenArchive\x1e[^\x1c]*\x1c\x1c$'));
  assert.strictEqual(sha256(file), untouched);
  assert.deepStrictEqual(hidden(path.dirname(file)), []);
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
