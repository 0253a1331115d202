'use strict';
// End-to-end tests of the page's archive functions: the real program with the
// test UI pack opens an archive, lists its entries and frames through
// templates, extracts entries, pictures and an animated GIF with progress
// reports and answers, plays a sound entry, reads a list file and unpacks an
// entry, every call made by the page itself.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const {
  openPage, tempDir, makeArchiveFixtures: makeFixtures, recordReports, finalReports, root,
} = require('./harness');

const FINAL = 0x20000000;
const fileBytes = (file) => fs.readFileSync(file);

test('the page opens an archive and lists its entries and frames through templates', async (t) => {
  const { archive } = makeFixtures(t);
  const run = await openPage(t);
  const answers = await run.page.evaluate((key) => ({
    parsed: zan.zanka_ParseFile(key),
    notText: zan.zanka_ParseFile(7),
    count: zan.zanka_GetSubFileCount(key),
    entries: zan.zanka_FormatSubFilesList(key, '$INDEX$|$FULLPATH()$|$NAME(encodeURI)$|$SIZE$|$VERSION$|$PARAM()$\n',
                                          ['p', 1]),
    frames: zan.zanka_FormatImgNodesList(key, 'sprite/twelve.img', '$ID$:$WIDTH$x$HEIGHT$@$COORDX$ $COLORFMT$;\n'),
    size: zan.zanka_GetSubFileInfo(key, 'SOUND/BEEP.WAV', 'size'),
    format: zan.zanka_GetSubFileInfo(key, 'sound/beep.wav', 'FILEFMT'),
    nodeIndexText: zan.zanka_GetImgNodeInfo(key, 'sprite/twelve.img', '11', 'COORDX'),
    nodePastEnd: typeof zan.zanka_GetImgNodeInfo(key, 'sprite/twelve.img', 12, 'ID'),
    nodes: zan.zanka_GetImgNodeCount(key, 'sprite/twelve.img'),
    existed: zan.zanka_SubFileExisted(key, 'A.IMG'),
  }), archive);
  const inFolder = path.dirname(archive);
  const sizeOf = (name) => fs.statSync(path.join(inFolder, name.replace(/\//g, '_'))).size;
  const names = ['sprite/twelve.img', 'sprite/none.img', 'sound/beep.wav', 'a.img', 'b.img', 'text.txt'];
  const expectedEntries = names.map((name, i) => [
    i, name, encodeURIComponent(name.split('/').pop()), sizeOf(name), name.startsWith('sprite/') ? 2 : '', 'p,1',
  ].join('|') + '\n').join('');
  let expectedFrames = '';
  for (let i = 0; i < 12; ++i) expectedFrames += `${i}:2x2@${i} A8R8G8B8;`;
  assert.deepStrictEqual(answers, {
    parsed: 1,
    notText: -1,
    count: 6,
    entries: expectedEntries,
    frames: expectedFrames,
    size: sizeOf('sound/beep.wav'),
    format: 'wav',
    nodeIndexText: 11,
    nodePastEnd: 'undefined',
    nodes: 12,
    existed: true,
  });

  // The list as a page shows it.
  await run.page.evaluate((key) => {
    const section = document.createElement('section');
    section.innerHTML = '<h2>game.vro</h2><table id="entries">' +
      zan.zanka_FormatSubFilesList(key, '<tr><td>$INDEX$</td><td>$FULLPATH(htmlentities)$</td><td>$SIZE$</td>' +
                                        '<td>$NODESCOUNT$ frames</td></tr>') + '</table>';
    document.querySelector('main').appendChild(section);
  }, archive);
  assert.strictEqual(await run.page.evaluate(() => document.querySelectorAll('#entries tr').length), 6);
  await run.screenshot('archive-entries');
  assert.strictEqual(await run.page.evaluate((key) => zan.zanka_CloseFile(key), archive), true);
});

test('the page extracts entries, pictures and a GIF, with reports it answers', async (t) => {
  const { archive, out } = makeFixtures(t);
  const run = await openPage(t);
  const { page } = run;
  const archiveBytes = fileBytes(archive);
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  await recordReports(page);

  // Entries: the page skips the first one it is told about.
  await page.evaluate(() => { window.answer = (r) => (r.status === 0 && r.done === 1 ? 1 : 0); });
  assert.strictEqual(await page.evaluate((key, o) => zan.zanka_ExtractSubFiles(key, 'a.img, b.img', o, 'EXTRACTPATH',
                                                                             window.record), archive, out), true);
  const entryReports = await finalReports(page, 'ExtractSubFiles');
  assert.deepStrictEqual(entryReports.map((r) => [r.status, r.subject, r.done, r.total]),
                         [[0, 'a.img', 1, 2], [0, 'b.img', 2, 2], [FINAL, 'a.img, b.img', 1, 1]]);
  assert.ok(!fs.existsSync(path.join(out, 'a.img')));
  assert.deepStrictEqual(fileBytes(path.join(out, 'b.img')), fileBytes(path.join(path.dirname(archive), 'b.img')));

  // PNG pictures, reported to a global function named by the page.
  await page.evaluate(() => { window.answer = null; });
  assert.strictEqual(await page.evaluate((key, o) => zan.zanka_ExtractPicture(key, 'sprite/twelve.img', '0,5', o,
                                                                            'png', '', 'record'), archive, out), true);
  const pictureReports = await finalReports(page, 'ExtractPicture');
  assert.deepStrictEqual(pictureReports.map((r) => [r.status, r.index]), [[0, 0], [0, 5], [FINAL, -1]]);
  for (const name of ['0.png', '5.png']) {
    assert.deepStrictEqual(fileBytes(path.join(out, name)).subarray(0, 8),
                           Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]));
  }

  // One animated GIF of every frame, its defaults: 100 ms, opaque white.
  assert.strictEqual(await page.evaluate((key, o) => zan.zanka_ExtractGIF(key, 'sprite/twelve.img', '', o, '', null,
                                                                         null, window.record), archive, out), true);
  // One report before the work, one for each of the twelve frames, the final one.
  const gifReports = await finalReports(page, 'ExtractGIF');
  assert.deepStrictEqual(gifReports.map((r) => [r.status, r.index]),
                         [[0, -1], ...[...Array(12).keys()].map((i) => [0, i]), [FINAL, -1]]);
  const seen = execFileSync('/usr/bin/python3', ['-c', [
    'import sys', 'from PIL import Image', 'im = Image.open(sys.argv[1])',
    'print(im.size, im.n_frames, im.info["duration"], im.convert("RGBA").getpixel((12, 1)))',
  ].join('\n'), path.join(out, '0.gif')]).toString();
  assert.strictEqual(seen, '(13, 2) 12 100 (255, 255, 255, 255)\n');

  // Without a callback the call waits for its worker and answers its code.
  assert.deepStrictEqual(await page.evaluate((key, o) => [
    zan.zanka_ExtractPicture(key, 'sprite/twelve.img', '12', o),
    zan.zanka_ExtractPicture(key, 'text.txt', '', o),
    zan.zanka_ExtractSubFiles('/not/open.vro', '', o),
    zan.zanka_ExtractSubFiles(key, 'a.img', key, 'DIRECTFILEPATH'),
  ], archive, out), [4, 2, 1, 2]);
  assert.deepStrictEqual(fileBytes(archive), archiveBytes);
});

test('the page plays a sound entry', async (t) => {
  const { archive } = makeFixtures(t);
  const run = await openPage(t);
  const answers = await run.page.evaluate((key) => ({
    parsed: zan.zanka_ParseFile(key),
    played: zan.zanka_PlaySound(key, 'sound/beep.wav', 'AUTOREMOVE'),
    looped: zan.zanka_PlaySound(key, 'sound/beep.wav', 'LOOP,AUTOREMOVE'),
    missing: zan.zanka_PlaySound(key, 'missing.wav', 'AUTOREMOVE'),
    notOpen: zan.zanka_PlaySound('/not/open.vro', 'sound/beep.wav', ''),
  }), archive);
  assert.deepStrictEqual(answers, { parsed: 1, played: true, looped: true, missing: false, notOpen: false });
});

test('the page reads a list file, walks it and unpacks entries', async (t) => {
  const { dir, archive } = makeFixtures(t);
  const md5 = (text) => require('crypto').createHash('md5').update(text).digest('hex');
  const listed = path.join(dir, 'list');
  fs.mkdirSync(listed);
  fs.writeFileSync(path.join(listed, 'same.txt'), 'hello');
  fs.writeFileSync(path.join(listed, 'size.txt'), 'hello!');
  fs.writeFileSync(path.join(listed, 'files.txt'),
                   `[AutoCheck]\n"same.txt" ${md5('hello')} 5 1\n"size.txt" ${md5('hello')} 5 1\n`);
  const run = await openPage(t);
  const { page } = run;
  await recordReports(page);
  const list = path.join(listed, 'files.txt');
  assert.deepStrictEqual(await page.evaluate((l) => zan.zanka_UnpackListFile(l, '\\SAME.txt'), list),
                         [['\\same.txt', 5, 0, 1, md5('hello').toUpperCase()]]);
  assert.strictEqual(await page.evaluate((l) => zan.zanka_EnumListFile(l, 'VerifyFile', window.record), list), true);
  const walk = await finalReports(page, 'EnumListFile');
  assert.deepStrictEqual(walk.map((r) => r.status), [0, 0, 0x10000002, FINAL]);

  const target = path.join(dir, 'unpacked.bin');
  assert.strictEqual(await page.evaluate((key, to) => zan.zanka_TryUnpackFromFile(`${key}|b.img`, to), archive, target),
                     0);
  assert.deepStrictEqual(fileBytes(target), fileBytes(path.join(dir, 'in', 'b.img')));
});

test('names from an archive stay text in a list the page puts into its markup', async (t) => {
  // An entry whose name, escaped, would bring a placeholder into the list
  // that expands to the raw name: markup with a script in it.
  const dir = tempDir(t, 'zan-e2e-names-');
  const archive = path.join(dir, 'names.vro');
  const name = 'x/<img src=x onerror=window.ran=1>$NAME()$';
  execFileSync('/usr/bin/python3', ['-c', `
import sys
sys.path.insert(0, sys.argv[1])
import vro_fixtures as vf
open(sys.argv[2], 'wb').write(vf.build_archive([vf.Item(sys.argv[3], b'x')], False)[0])
`, path.join(root, 'tests', 'fixtures'), archive, name]);
  const run = await openPage(t);
  const shown = await run.page.evaluate(async (key) => {
    zan.zanka_ParseFile(key);
    const list = document.createElement('ul');
    list.innerHTML = zan.zanka_FormatSubFilesList(key, '<li>$FULLPATH(htmlentities)$</li>') +
      zan.zanka_FormatSubFilesList(key, '<li><a href="client://zan_carvester/file/$FULLPATH(encodeURI)$">link</a></li>');
    document.querySelector('main').appendChild(list);
    // A picture that fails to load reports it before the next frame is drawn.
    await new Promise((resolve) => setTimeout(resolve, 500));
    return { ran: window.ran === 1, pictures: list.querySelectorAll('img').length,
             text: list.children[0].textContent, link: list.querySelector('a').getAttribute('href') };
  }, archive);
  assert.deepStrictEqual(shown, {
    ran: false,
    pictures: 0,
    text: name.replace(/ /g, '\u00A0'),
    link: `client://zan_carvester/file/${encodeURIComponent(name).replace(/\$/g, '%24')}`,
  });
});
