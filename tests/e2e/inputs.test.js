'use strict';
// End-to-end tests of what the page hands the program to read and write: a
// FIFO where a file is expected, an entry position or frame number beyond 32
// bits, paths in the Windows form, and a file that another local user
// planted with set-id bits where the program writes.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { openPage, waitForPage, pageRead, asText, tempDir, makeArchiveFixtures, chownTree } = require('./harness');

const FINAL = 0x20000000;

// What the program serves at url, as text; 'failed' when it refuses.
const pageReadText = async (page, url) => asText(await pageRead(page, url));

// A regression would hang the page: the test then fails after its time.
test('a FIFO named where a file is read is refused at once, and the program still ends', { timeout: 120000 },
     async (t) => {
  const { dir, archive } = makeArchiveFixtures(t);
  const fifo = path.join(dir, 'fifo');
  execFileSync('mkfifo', [fifo]);
  const run = await openPage(t);
  const { page } = run;
  const archiveBytes = fs.readFileSync(archive);
  // Nobody ever writes to the FIFO: a blocking open would hold the page's
  // thread (or a worker, and with it the program's end) for ever.
  const answers = await page.evaluate((key, f) => ({
    parsed: zan.zanka_ParseFile(key),
    replaced: zan.zanka_ReplaceSubFile(key, 'a.img', f),
    hashed: zan.hashFile(f, 'CRC32'),
    palette: typeof zan.OpenPaletteFile(f),
    list: typeof zan.zanka_UnpackListFile(f),
    listWalk: zan.zanka_EnumListFile(f, '', null),
    unpacked: zan.zanka_TryUnpackFromFile(`${f}|a.img`, `${f}.out`),
    asArchive: zan.zanka_ParseFile(f),
    sound: zan.playSound(f),
    copied: zan.copyFile(f, `${f}.copy`),
  }), archive, fifo);
  assert.deepStrictEqual(answers, {
    parsed: 1, replaced: 2, hashed: 0, palette: 'undefined', list: 'undefined', listWalk: 1, unpacked: 3,
    asArchive: 0, sound: false, copied: false,
  });
  assert.strictEqual(await pageReadText(page, `client://zan_carvester/file/${encodeURIComponent(fifo)}`), 'BAD');

  // With a callback the worker reports its failure; the program then closes.
  await page.evaluate((key, f) => {
    window.reports = [];
    zan.zanka_ReplaceSubFile(key, 'a.img', f, (...values) => { window.reports.push(values); return 0; });
  }, archive, fifo);
  await waitForPage(page, () => window.reports.some((r) => (r[1] & 0x20000000) !== 0));
  const final = await page.evaluate(() => window.reports.find((r) => (r[1] & 0x20000000) !== 0));
  assert.strictEqual(final[1], FINAL | 2);
  assert.deepStrictEqual(fs.readFileSync(archive), archiveBytes);
  assert.ok(!fs.existsSync(`${fifo}.out`) && !fs.existsSync(`${fifo}.copy`));
  assert.deepStrictEqual(await run.stop(), { code: 0, signal: null });
});

test('an entry position or a frame number beyond 32 bits names nothing', async (t) => {
  const { archive, out } = makeArchiveFixtures(t);
  const run = await openPage(t);
  const { page } = run;
  const archiveBytes = fs.readFileSync(archive);
  const huge = '\u00074294967296';  // 2^32: read as 0 it would be the first entry
  const answers = await page.evaluate((key, name, o) => ({
    parsed: zan.zanka_ParseFile(key),
    existed: zan.zanka_SubFileExisted(key, name),
    info: typeof zan.zanka_GetSubFileInfo(key, name, 'NAME'),
    removed: zan.zanka_RemoveImg(key, name),
    emptied: zan.zanka_EmptyImgTexture(key, name),
    count: zan.zanka_GetSubFileCount(key),
    first: zan.zanka_GetSubFileInfo(key, '\u00070', 'FULLPATH'),
    node: typeof zan.zanka_GetImgNodeInfo(key, 'sprite/twelve.img', '4294967296', 'ID'),
    picture: zan.zanka_ExtractPicture(key, 'sprite/twelve.img', '4294967296', o),
  }), archive, huge, out);
  assert.deepStrictEqual(answers, {
    parsed: 1, existed: false, info: 'undefined', removed: false, emptied: false, count: 6,
    first: 'sprite/twelve.img', node: 'undefined', picture: 4,
  });
  assert.deepStrictEqual(fs.readFileSync(archive), archiveBytes);
  assert.ok(!fs.existsSync(out));
  const frameUrl = (frame) => `client://zan_carvester/file/${encodeURIComponent(archive)}/` +
                              `${encodeURIComponent('sprite/twelve.img')}/${frame}.png`;
  assert.match(await pageReadText(page, frameUrl(0)), /^.PNG/);
  // "BAD", then why: the reason (common/reason/Reason.h) that there is no such frame.
  assert.match(await pageReadText(page, frameUrl(4294967296)), /^BAD\n\x1dframe\.none\x1eno such frame\x1c$/);
});

test('paths the page writes with backslashes name the same files', async (t) => {
  const { dir, archive, out } = makeArchiveFixtures(t);
  fs.mkdirSync(path.join(dir, 'in', 'sub'));
  fs.writeFileSync(path.join(dir, 'in', 'list.txt'),
                   '[AutoCheck]\n"a.img" 00112233445566778899aabbccddeeff 11 1\n');
  const windows = (p) => p.replace(/\//g, '\\');
  const run = await openPage(t);
  const key = windows(path.join(dir, 'in', 'sub')) + '\\..\\game.vro';
  const answers = await run.page.evaluate((k, o, list, spec) => ({
    parsed: zan.zanka_ParseFile(k),
    entries: zan.zanka_ExtractSubFiles(k, 'a.img', `${o}\\x`, ''),
    unpacked: zan.zanka_TryUnpackFromFile(spec, `${o}\\y.bin`),
    listed: zan.zanka_UnpackListFile(list).length,
    walked: zan.zanka_EnumListFile(list, 'VerifyFile', null),
  }), key, windows(out), windows(path.join(dir, 'in', 'list.txt')), `${windows(archive)}|b.img`);
  assert.deepStrictEqual(answers, { parsed: 1, entries: 0, unpacked: 0, listed: 1, walked: 0 });
  assert.deepStrictEqual(fs.readFileSync(path.join(out, 'x', 'a.img')), fs.readFileSync(path.join(dir, 'in', 'a.img')));
  assert.deepStrictEqual(fs.readFileSync(path.join(out, 'y.bin')), fs.readFileSync(path.join(dir, 'in', 'b.img')));
  assert.deepStrictEqual(fs.readdirSync(out).sort(), ['x', 'y.bin']);
});

// The program runs as one unprivileged user in a folder that another one can
// write to, where that other user has planted files with set-id bits.
test('a file another user planted with set-id bits is replaced without them', async (t) => {
  if (process.getuid() !== 0) {
    t.skip('needs root to act as two users');
    return;
  }
  const ours = { uid: 60001, gid: 60001 };
  const theirs = { uid: 60002, gid: 60002 };
  const shared = tempDir(t, 'zan-e2e-shared-');
  fs.chmodSync(shared, 0o777);
  execFileSync('/usr/bin/python3', [path.join(__dirname, '..', 'api', 'api_fixtures.py'), path.join(shared, 'in')]);
  chownTree(path.join(shared, 'in'), ours);
  for (const name of ['copied.bin', 'extracted.bin']) {
    const planted = path.join(shared, name);
    fs.writeFileSync(planted, '#!/bin/sh\n');
    fs.chownSync(planted, theirs.uid, theirs.gid);
    fs.chmodSync(planted, 0o6777);
  }
  const run = await openPage(t, { user: ours });
  const archive = path.join(shared, 'in', 'game.vro');
  const answers = await run.page.evaluate((key, s) => ({
    copied: zan.copyFile(`${s}/in/a.img`, `${s}/copied.bin`),
    parsed: zan.zanka_ParseFile(key),
    extracted: zan.zanka_ExtractSubFiles(key, 'b.img', `${s}/extracted.bin`, 'DIRECTFILEPATH'),
  }), archive, shared);
  assert.deepStrictEqual(answers, { copied: true, parsed: 1, extracted: 0 });
  for (const [name, source] of [['copied.bin', 'a.img'], ['extracted.bin', 'b.img']]) {
    const written = path.join(shared, name);
    const st = fs.statSync(written);
    assert.deepStrictEqual({ name, uid: st.uid, mode: st.mode & 0o7777 }, { name, uid: ours.uid, mode: 0o777 });
    assert.deepStrictEqual(fs.readFileSync(written), fs.readFileSync(path.join(shared, 'in', source)));
  }
});
