'use strict';
// End-to-end tests of the page's application, window, system, file and
// download functions: called from the real page of the real program.

const test = require('node:test');
const assert = require('node:assert');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { startProgram, waitForPage } = require('./harness');

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

test('files, paths, hashes and the system from the page', async (t) => {
  const dir = tempDir('zan-e2e-app-');
  fs.writeFileSync(path.join(dir, 'b.txt'), 'bee');
  fs.writeFileSync(path.join(dir, 'A.txt'), 'a');
  const run = await startProgram({ env: { XDG_DATA_HOME: path.join(dir, 'data'), XDG_DATA_DIRS: path.join(dir, 'none') } });
  t.after(async () => { await run.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const answers = await run.page.evaluate((d) => ({
    version: zan.version(),
    serverOption: zan.serverOption('Zan_Carvester/name'),
    pureName: zan.pathFunction('C:\\x\\archive.tar.gz', 'GETPURENAME'),
    created: zan.createFolder(d + '\\made\\deep'),
    folder: zan.pathExisted(d + '/made/deep\\'),
    found: zan.findFile(d + '/*.TXT'),
    size: zan.getFileSize(d + '/b.txt'),
    copied: zan.copyFile(d + '/b.txt', d + '/made/c.txt'),
    overwrites: zan.moveFile(d + '/made/c.txt', d + '/A.txt'),
    sha: zan.hashString('abc', 'SHA256'),
    crc: zan.hashString('abc', 'crc32'),
    fileAdler: zan.hashFile(d + '/b.txt', 'ADLER32'),
    space: /^\d+\/\d+\/\d+$/.test(zan.getDiskInfo(d, 'SPACE')),
    temp: zan.getTempFile(d).startsWith(d + '/'),
    removed: zan.removeFolder(d + '/made'),
    root: zan.removeFolder('/'),
    wow64: zan.systemEnv('IsWow64'),
    token: zan.generateToken('a', 'b'),
    key: zan.getAsyncKeyState(0x41),
    flash: zan.flashWindow(),
    title: typeof zan.titleAction('RESTORE'),
    cleared: typeof zan.clearSchemeCaches(),
    appPath: zan.getAppPath().endsWith('/Zan_Carvester'),
    language: typeof zan.LCID(),
    saved: zan.setOption('e2e', 'kept') && zan.saveOption(),
    writable: [zan.testFolderWritable(d), zan.testFileWritable(d + '/b.txt'), zan.testFileWritable(d)],
    removedFiles: zan.removeFile([d + '/A.txt', d + '/none'], false),
    associated: zan.fileAssociation('zte', '"/usr/bin/true" "%1"', '') && zan.fileAssociation('zte', '', ''),
    sound: [zan.playSound(d + '/no such.wav', 'AUTOREMOVE'), zan.soundPlaying(), zan.stopSound()],
  }), dir);
  assert.deepStrictEqual(answers, {
    version: 320,
    serverOption: 'zan_carvester',
    pureName: 'archive.tar',
    created: true,
    folder: 2,
    found: ['A.txt', 'b.txt'],
    size: 3,
    copied: true,
    overwrites: false,
    sha: 'BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD',
    crc: 0x352441C2,  // the CRC-32 of "abc"
    fileAdler: 0x0258012D,  // the Adler-32 of "bee"
    space: true,
    temp: true,
    removed: true,
    root: false,
    wow64: false,
    token: '',
    key: 0,
    flash: true,
    title: 'undefined',
    cleared: 'undefined',
    appPath: true,
    language: 'number',
    saved: true,
    writable: [true, true, false],
    removedFiles: true,
    associated: true,
    sound: [false, false, true],
  });
  assert.ok(!fs.existsSync(path.join(dir, 'made')));
  assert.ok(!fs.existsSync(path.join(dir, 'A.txt')));
  assert.ok(fs.existsSync(path.join(run.programDir, 'private.pin')));
  assert.ok(!fs.existsSync(path.join(dir, 'data', 'applications', 'carvester-zte.desktop')));
});

test('dialogs and message boxes, answered by the test', async (t) => {
  const dir = tempDir('zan-e2e-dialogs-');
  const answers = path.join(dir, 'answers.txt');
  fs.writeFileSync(answers, '/pictures/a.png|/pictures/b.png\n\n6\n');
  const run = await startProgram({ env: { ZAN_DIALOG_ANSWERS: answers } });
  t.after(async () => { await run.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const result = await run.page.evaluate(() => ({
    files: zan.fileDialog('MULTIOPEN', '', '/pictures', 'Pictures|*.png;*.gif|All|*.*', '', null),
    folder: typeof zan.folderDialog('Where to?', '/tmp', 0),
    button: zan.messageBox('Replace it?', '', 0x24),
    cancelled: typeof zan.fileDialog('OPEN', 'x', '', '', '', 0),
  }));
  assert.deepStrictEqual(result, {
    files: ['/pictures/a.png', '/pictures/b.png'], folder: 'undefined', button: 6, cancelled: 'undefined',
  });
  // The program writes these lines before it answers; the test reads them
  // from its output, which may come in after the answers.
  const log = await run.waitForLog(/Dialog: message box/);
  assert.match(log, /Dialog: files, mode 1, name "", folder "\/pictures", filters "Pictures \(\*\.png \*\.PNG \*\.gif \*\.GIF\)\|All \(\*\)"/);
  assert.match(log, /Dialog: folder, title "Where to\?", start "\/tmp"/);
  // No caption: the window's title.
  assert.match(log, /Dialog: message box "Replace it\?", caption "Zan Carvester", style 0x24/);
});

test('a download with progress reports, and one that waits', async (t) => {
  const body = crypto.randomBytes(3 << 20);
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Length', body.length);
    // In pieces with pauses, so that the page sees the download running.
    let offset = 0;
    const next = () => {
      if (offset >= body.length) { response.end(); return; }
      response.write(body.subarray(offset, offset + (256 << 10)));
      offset += 256 << 10;
      setTimeout(next, 40);
    };
    next();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/file.bin`;
  const dir = tempDir('zan-e2e-download-');
  const run = await startProgram();
  t.after(async () => {
    await run.stop();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const { page } = run;
  const started = await page.evaluate((u, d) => {
    window.reports = [];
    const shown = document.createElement('section');
    shown.innerHTML = '<h2>Download</h2><p id="download">not started</p>';
    document.querySelector('main').appendChild(shown);
    return zan.addDownloadTask(u, d + '/sub/file.bin', 'the tag', function (tag, url, file, n, count, got, length,
                                                                           seconds, state) {
      window.reports.push(Array.from(arguments));
      document.getElementById('download').textContent =
        `${tag}: state ${state}, ${got} of ${length} bytes after ${seconds} s into ${file}`;
      return 0;
    });
  }, url, dir);
  assert.strictEqual(started, true);
  await waitForPage(page, () => window.reports.some((r) => r[8] === 1 && r[5] > 0));
  await run.screenshot('download-running');
  await waitForPage(page, () => window.reports.some((r) => r[8] === 2 || r[8] === -6));
  const reports = await page.evaluate(() => window.reports);
  const states = reports.map((r) => r[8]);
  assert.strictEqual(states[0], 0);
  assert.ok(states.filter((s) => s === 1).length >= 2, `progress reports: ${states}`);
  const last = reports[reports.length - 1];
  // The tenth value, why a URL failed, is empty for one that arrived.
  assert.deepStrictEqual(last, ['the tag', url, path.join(dir, 'sub', 'file.bin'), 1, 1, body.length, body.length,
    last[7], 2, '']);
  assert.strictEqual(sha256(fs.readFileSync(path.join(dir, 'sub', 'file.bin'))), sha256(body));
  const progress = reports.filter((r) => r[8] === 1 && r[6] === body.length).map((r) => r[5]);
  assert.ok(progress.every((received, i) => i === 0 || received >= progress[i - 1]));
  await run.screenshot('download-finished');

  // Without a callback the page waits for the end and gets the exit code.
  const waited = await page.evaluate((u, d) => zan.addDownloadTask(u, d + '/waited.bin'), url, dir);
  assert.strictEqual(waited, 0);
  assert.strictEqual(sha256(fs.readFileSync(path.join(dir, 'waited.bin'))), sha256(body));
});

test('quit closes the program as its close button does', async () => {
  const run = await startProgram();
  // The program may be gone before the answer has come back over the
  // DevTools connection.
  const answer = run.page.evaluate(() => zan.quit())
    .catch((error) => (/Target closed|Session closed/.test(error.message) ? 'gone' : Promise.reject(error)));
  assert.deepStrictEqual(await run.waitForExit(), { code: 0, signal: null });
  assert.ok([true, 'gone'].includes(await answer));
  await run.stop();
});
