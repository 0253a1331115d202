'use strict';
// End-to-end tests of the program's reasons in the interface's language:
// each reason the page shows (a file that is no archive, a name the code
// page cannot hold, a failed download, a frame that cannot be drawn, an
// entry whose data is missing, a picture missing from an import, a palette
// file that cannot be read or written) reads in Chinese in the Chinese
// interface, with no English left but the names and paths the test put
// there, and in English in the English one; a change of language says the
// message on the status line again in the new language.
// In Chinese too: frames that cannot be drawn asked about during an
// extraction (damaged, or past the memory for pictures), entries not
// unpacked (not in the archive, a source of random bytes) and the merge's
// question about a source of fewer frames. Each archive's message on the
// status line is said again in the new language after a change of language.
// The real program, its page driven as a user would (uiSession.js).

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const {
  PYTHON, here, work, fixtures, copyFixture, startUi, press, openByDialog, selectEntry, selectEntries, extractAllFrames,
  statusText, menuCommand, clickButton, dialogButton, openTool, serveHttp, freePort, typeNewName, frameSaysWhy, shots,
  setField, messageTexts, stringTable, chooseLanguage, showTab,
} = require('./uiSession');

const broken = path.join(fixtures, 'broken');

// The interface's words of a language, as its string table has them.
async function wordsOf(language) {
  const table = await stringTable(language);
  return (key, params = {}) => table[key].replace(/\{(\w+)\}/g, (whole, name) => (name in params ? String(params[name]) : whole));
}

// Chooses the language as a user does; run.say then gives its words.
async function switchTo(run, language) {
  await chooseLanguage(run.page, language);
  run.say = await wordsOf(language);
}

async function startIn(t, language) {
  const run = await startUi(t);
  await switchTo(run, language);
  return run;
}

// text with the names and paths the test put there taken out.
const without = (text, given) => given.reduce((rest, name) => rest.split(name).join(' '), text);

// The text reads in the language: Chinese with no run of Latin letters
// left, or English with no Chinese.
function assertSaidIn(language, text, given = []) {
  const rest = without(text, given);
  if (language === 'zh') {
    assert.match(rest, /[\u4e00-\u9fff]/, text);
    assert.doesNotMatch(rest, /[A-Za-z]{2,}/, text);
  } else {
    assert.doesNotMatch(rest, /[\u3000-\u9fff\uff00-\uffef]/, text);
  }
}

// The line of the page's text that holds marker, once there is one.
async function lineWith(page, marker) {
  await page.waitForFunction((m) => document.body.innerText.includes(m), { timeout: 30000 }, marker);
  return page.evaluate((m) => document.body.innerText.split('\n').find((line) => line.includes(m)), marker);
}

for (const language of ['zh', 'en']) {
  test(`opening files that are no archives says why (${language}), and again after a change of language`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    const names = ['empty.vro', 'random.vro', 'cut-index.vro', 'folder.vro', 'gone.vro'];
    run.answer(names.map((name) => path.join(broken, name)).join('|'));
    await press(page, 'Control', 'KeyO');
    await page.waitForSelector('.toast.error');
    const shown = await statusText(page);
    const lines = shown.split('\n');
    assert.strictEqual(lines.length, names.length, shown);
    lines.forEach((line, i) => assertSaidIn(language, line, [names[i]]));
    if (language === 'zh') {
      assert.deepStrictEqual(lines, [
        '无法打开 empty.vro：该文件是空的。',
        '无法打开 random.vro：它既不是归档也不是精灵文件：开头没有任何已知的文件标识。',
        '无法打开 cut-index.vro：该归档的索引在第 2,760 字节处被截断：其 40 个条目需要 10,580 字节。',
        '无法打开 folder.vro：这是一个文件夹。',
        '无法打开 gone.vro：读取失败：没有那个文件或文件夹。',
      ]);
    } else {
      assert.deepStrictEqual(lines, [
        'Cannot open empty.vro: the file is empty.',
        'Cannot open random.vro: it is neither an archive nor a sprite file: it begins with no known magic.',
        'Cannot open cut-index.vro: the archive\'s index is cut short at byte 2,760: its 40 entries need 10,580 bytes.',
        'Cannot open folder.vro: it is a folder.',
        'Cannot open gone.vro: it cannot be read: no such file or directory.',
      ]);
    }
    await shots(run, `reasons-open-${language}`);

    // The status line says it again in the other language.
    const other = language === 'zh' ? 'en' : 'zh';
    await switchTo(run, other);
    const sayOther = run.say;
    const again = (await statusText(page)).split('\n');
    assert.strictEqual(again.length, names.length);
    again.forEach((line, i) => assertSaidIn(other, line, [names[i]]));
    assert.strictEqual(again[0], sayOther('open.failed', { name: 'empty.vro', reason: `${sayOther('why.archive.emptyFile')}${sayOther('why.end')}` }));
    await shots(run, `reasons-open-switched-${other}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`a name the code page cannot hold names the character (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    await openByDialog(run, [copyFixture('game.vro')]);
    await selectEntry(page, 'script/readme.txt');
    await typeNewName(page, 'script/read\u0E01me.txt');
    await dialogButton(page, run.say('rename.confirm'));
    const line = await lineWith(page, 'U+0E01');
    assertSaidIn(language, line, ['script/readme.txt', 'U+0E01', 'CP936']);
    assert.ok(line.includes(language === 'zh' ? '“\u0E01”（U+0E01）无法用代码页 CP936 写出'
      : '"\u0E01" (U+0E01) cannot be written in code page CP936'), line);
    await shots(run, `reasons-rename-${language}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`a download that fails says why: not found, refused (${language})`, async (t) => {
    const base = await serveHttp(t, (request, response) => {
      response.writeHead(404, { 'Content-Length': 3 });
      response.end('abc');
    });
    const closed = await freePort();
    const urls = [`${base}/missing.bin`, `http://127.0.0.1:${closed}/refused.bin`];
    const run = await startIn(t, language);
    const { page } = run;
    run.answer(path.join(work, `out-reasons-download-${language}`));
    await openTool(page, run.say('download.title'));
    await page.waitForSelector('.dialog textarea');
    await page.type('.dialog textarea', urls.join('\n'));
    await dialogButton(page, run.say('button.browse'));
    await page.evaluate((text) => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === text).click(),
      run.say('download.start'));
    const busy = [run.say('download.waiting'), run.say('download.running')];
    await page.waitForFunction((states) => {
      const rows = [...document.querySelectorAll('.result-row .state')];
      return rows.length === 2 && rows.every((state) => !states.includes(state.textContent));
    }, { timeout: 60000 }, busy);
    const notes = await page.evaluate(() => [...document.querySelectorAll('.result-row .note')].map((note) => note.textContent));
    notes.forEach((note) => assertSaidIn(language, note, ['127.0.0.1', String(closed)]));
    assert.deepStrictEqual(notes, language === 'zh'
      ? ['未找到（404）', `连接被拒绝（无法连接 127.0.0.1:${closed}）`]
      : ['not found (404)', `connection refused (cannot connect to 127.0.0.1:${closed})`]);
    await shots(run, `reasons-download-${language}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`a frame that cannot be drawn says why, on its thumbnail and in the viewer (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    await openByDialog(run, [path.join(broken, 'frames.vro')]);
    await selectEntry(page, 'sprite/damaged.img');
    const why = run.say('viewer.renderFailedWhy', { reason: run.say('why.frame.dataCannotBeInflated') });
    assertSaidIn(language, why);
    await frameSaysWhy(page, why);
    await shots(run, `reasons-frame-${language}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`a packed file opened as an archive is called one, with the tool that reads it (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    run.answer(path.join(fixtures, 'packed.spk'));
    await press(page, 'Control', 'KeyO');
    await page.waitForSelector('.toast.error');
    const shown = await statusText(page);
    assertSaidIn(language, shown, ['packed.spk', 'Tools', 'Unpack packed files']);
    assert.strictEqual(shown, language === 'zh'
      ? '无法打开 packed.spk：它是打包文件，不是归档：可用“工具 > 解包压缩文件”读取其中的内容。'
      : 'Cannot open packed.spk: it is a packed file, not an archive: Tools > Unpack packed files reads what it holds.');
    await shots(run, `reasons-packed-${language}`);
    // The tool it names is where it says.
    await menuCommand(page, run.say('menu.tools'), run.say('command.unpackFiles'));
    await page.waitForFunction((title) => document.querySelector('.dialog header h3')?.textContent === title, {},
      run.say('unpack.title'));
    assert.deepStrictEqual(run.errors, []);
  });

  test(`an entry that cannot be read says why: in the list, in the entry pane, on a thumbnail (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    const pastEnd = language === 'zh'
      ? '其数据（第 34,612 至 35,612 字节）位于归档文件末尾（34,612 字节）之后，文件已被截断。'
      : 'Its data, bytes 34,612 to 35,612, lies past the end of the archive\'s file (34,612 bytes), which is cut short.';
    await openByDialog(run, [path.join(broken, 'truncated.vro')]);
    // The list marks the entries past the end (24 to 39), and only those,
    // with the reason for the pointer and a screen reader.
    await page.evaluate(() => document.querySelectorAll('.toast').forEach((toast) => toast.remove()));
    await page.type('#entries input[type=search]', 'part2');
    await page.waitForFunction(() => document.querySelectorAll('.entry-row').length === 10);
    const marks = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.entry-row')].map((row) => [
      row.title, row.classList.contains('unreadable') ? row.querySelector('.glyph').getAttribute('aria-label') : ''])));
    const said = language === 'zh' ? '无法读取。' : 'Cannot be read. ';
    for (let i = 20; i < 30; i++) {
      const name = `data/part${i}.bin`;
      if (i < 24) assert.strictEqual(marks[name], '', name);
      else assert.ok(marks[name].startsWith(said) && marks[name].includes(language === 'zh' ? '位于归档文件末尾' : 'lies past the end'), marks[name]);
    }
    assert.strictEqual(marks['data/part24.bin'], `${said}${pastEnd}`);
    await selectEntry(page, 'data/part24.bin');
    await page.waitForFunction((text) => document.querySelector('.info')?.innerText.includes(text), { timeout: 15000 },
      run.say('info.unreadable'));
    assert.strictEqual(await page.evaluate(() => [...document.querySelectorAll('.info p.muted')].map((p) => p.textContent)
      .join('\n')), `${run.say('info.unreadable')}\n${pastEnd}`);
    await shots(run, `reasons-unreadable-bytes-${language}`);

    // A sprite entry replaced by text: its frames cannot be read, and the
    // program says why.
    const archive = copyFixture('game.vro');
    await openByDialog(run, [archive], 2);
    await selectEntry(page, 'sprite/effect/spark.img');
    run.answer(path.join(fixtures, 'replacement.txt'));
    await menuCommand(page, run.say('menu.edit'), run.say('command.replace'));
    await page.waitForSelector('.dialog');
    await dialogButton(page, run.say('replace.confirm'));
    const noFrames = run.say('detail.noFrames');
    await page.waitForFunction((text) => document.querySelector('.detail .empty .title')?.textContent === text,
      { timeout: 30000 }, noFrames);
    const why = language === 'zh' ? 'sprite/effect/spark.img：该精灵的开头不是精灵的文件标识。'
      : 'sprite/effect/spark.img: the sprite container does not start with a sprite container\'s magic.';
    assert.strictEqual(await page.evaluate(() => document.querySelector('.detail .empty .hint').textContent), why);
    assert.strictEqual(await page.evaluate(() => [...document.querySelectorAll('.entry-row.unreadable')]
      .map((row) => [row.title, row.querySelector('.glyph').getAttribute('aria-label')])).then(JSON.stringify),
    JSON.stringify([['sprite/effect/spark.img', `${said}${run.say('entry.notSprite')}`]]));
    await shots(run, `reasons-unreadable-frames-${language}`);

    // A frame that cannot be drawn: the reason on its thumbnail, whole.
    await openByDialog(run, [path.join(broken, 'frames.vro')], 3);
    await selectEntry(page, 'sprite/damaged.img');
    const reason = run.say('why.frame.dataCannotBeInflated');
    await page.waitForFunction((text) => document.querySelector('.frame-grid .tile.failed .why')?.textContent === text,
      { timeout: 15000 }, reason);
    assert.deepStrictEqual(await page.evaluate(() => {
      const why = document.querySelector('.frame-grid .tile.failed .why');
      const broken = why.closest('.broken');
      return { shown: why.offsetHeight > 0 && why.scrollHeight <= why.clientHeight, label: broken.getAttribute('aria-label') };
    }), { shown: true, label: run.say('viewer.renderFailedWhy', { reason }) });
    await shots(run, `reasons-thumbnail-${language}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`the question about an entry whose data is missing says why (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    run.answer(path.join(broken, 'truncated.vro'));
    await press(page, 'Control', 'KeyO');
    await page.waitForFunction(() => zanUi.state.archives.length === 1, { timeout: 10000 });
    const YES = 6;
    await menuCommand(page, run.say('menu.extract'), run.say('command.extractAll'));
    await page.waitForSelector('.dialog');
    run.answer(path.join(work, `out-reasons-truncated-${language}`), YES);
    await dialogButton(page, run.say('button.browse'));
    await page.evaluate((text) => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === text).click(),
      run.say('extract.start'));
    await page.waitForFunction(() => !zanUi.tasks.length && !document.querySelector('.dialog'), { timeout: 30000 });
    const asked = messageTexts(run);
    assert.strictEqual(asked.length, 1, asked.join('\n'));
    assertSaidIn(language, asked[0], ['data/part24.bin']);
    assert.ok(asked[0].startsWith(language === 'zh'
      ? '无法提取 data/part24.bin：其数据（第 34,612 至 35,612 字节）位于归档末尾（34,612 字节）之后。'
      : 'data/part24.bin cannot be extracted: its data, bytes 34,612 to 35,612, lies past the end of the archive (34,612 bytes).'),
    asked[0]);
    await shots(run, `reasons-truncated-${language}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`a picture missing from an import is called missing (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    run.answer(copyFixture('game.vro'));
    await press(page, 'Control', 'KeyO');
    await page.waitForFunction(() => zanUi.state.archives.length === 1, { timeout: 10000 });
    await selectEntry(page, 'sprite/ui/button.img');
    await press(page, 'Control', 'KeyI');
    await page.waitForSelector('.dialog');
    await clickButton(page, '.dialog .segmented', run.say('import.folder'));
    await clickButton(page, '.dialog .segmented', run.say('import.all.other', { count: 3 }));
    const CANCEL = 2;
    run.answer(path.join(fixtures, 'pictures'), CANCEL);
    await dialogButton(page, run.say('button.browse'));
    await page.evaluate((text) => [...document.querySelectorAll('.dialog footer button')].find((b) => b.textContent === text).click(),
      run.say('import.confirm'));
    await page.waitForFunction(() => !zanUi.tasks.length && !document.querySelector('.dialog'), { timeout: 30000 });
    const asked = messageTexts(run);
    assert.strictEqual(asked.length, 1, asked.join('\n'));
    const picture = path.join(fixtures, 'pictures', '2.png');
    assertSaidIn(language, asked[0], [picture]);
    assert.ok(asked[0].startsWith(language === 'zh' ? `无法使用图片 ${picture}：图片不存在。`
      : `The picture ${picture} cannot be used: it is missing.`), asked[0]);
    await shots(run, `reasons-import-${language}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`palette files that cannot be read or written say why (${language})`, async (t) => {
    const run = await startIn(t, language);
    const { page } = run;
    const archive = copyFixture('game.vro');
    const before = fs.readFileSync(archive);
    await openByDialog(run, [archive]);
    await selectEntry(page, 'sprite/character/hero.img');
    await showTab(page, run.say('tab.palettes'));
    await page.waitForSelector('.palette-card');
    // What the status line says once the button has been used on file.
    const shownFor = async (label, file) => {
      await page.evaluate(() => {
        const message = document.querySelector('.statusbar .message');
        message.className = 'message';
        message.firstElementChild.textContent = '';
      });
      run.answer(file);
      await clickButton(page, '.palettes .toolbar-row', label);
      await page.waitForFunction((f) => document.querySelector('.statusbar .message.error')?.textContent.includes(f),
        { timeout: 15000 }, file);
      return statusText(page);
    };
    const folder = path.join(broken, 'palettes');
    const read = language === 'zh' ? {
      'short.pal': '它太短，不能作为调色板文件：大小为 4 字节，而调色板文件至少有 8 个字节。',
      'none.pal': '它的调色板数为 0，而调色板文件只能容纳 1 到 256 个调色板。',
      'many.pal': '它的调色板数为 300，而调色板文件只能容纳 1 到 256 个调色板。',
      'wide.pal': '它的调色板 2 的颜色数为 257，而一个调色板最多 256 种颜色。',
      'cut.pal': '它的计数超出了文件末尾：文件在调色板 2（共 3 个）中途结束。',
      'gone.pal': '读取失败：没有那个文件或文件夹。',
      'folder.pal': '这是一个文件夹。',
    } : {
      'short.pal': 'it is too short for a palette file: its size is 4, and a palette file has at least 8 bytes.',
      'none.pal': 'its palette count is 0, and a palette file holds 1 to 256 palettes.',
      'many.pal': 'its palette count is 300, and a palette file holds 1 to 256 palettes.',
      'wide.pal': 'its palette 2 has a colour count of 257, and a palette holds at most 256 colours.',
      'cut.pal': 'its counts run past its end: it ends inside palette 2 of 3.',
      'gone.pal': 'it cannot be read: no such file or directory.',
      'folder.pal': 'it is a folder.',
    };
    for (const [name, why] of Object.entries(read)) {
      const file = path.join(folder, name);
      const shown = await shownFor(run.say('palette.openFile'), file);
      assertSaidIn(language, shown, [file]);
      assert.strictEqual(shown, run.say('palette.openFailed', { path: file, reason: why }));
      if (name === 'cut.pal') await shots(run, `reasons-palette-open-${language}`);
    }

    // Written nowhere: into a folder that is not there, over the archive open.
    const nowhere = path.join(work, 'no-such-folder', 'hero.pal');
    const written = {
      [nowhere]: language === 'zh' ? `无法在 ${nowhere} 旁创建临时文件：没有那个文件或文件夹。`
        : `cannot create a temporary file beside ${nowhere}: no such file or directory.`,
      [archive]: language === 'zh' ? `${archive} 是本程序中打开的归档；什么也没有写入。`
        : `${archive} is an archive open in the program; nothing was written.`,
    };
    for (const [file, why] of Object.entries(written)) {
      const shown = await shownFor(run.say('palette.saveFile'), file);
      assertSaidIn(language, shown, [file]);
      assert.strictEqual(shown, run.say('palette.saveFailed', { path: file, reason: why }));
      if (file === archive) await shots(run, `reasons-palette-save-${language}`);
    }
    assert.ok(fs.readFileSync(archive).equals(before));
    assert.ok(!fs.existsSync(path.dirname(nowhere)));
    assert.deepStrictEqual(run.errors, []);
  });
}

// The buttons of the message box.
const ID_NO = 7;

// Waits until the work has ended and no dialog is left.
const settled = (page) => page.waitForFunction(() => !zanUi.tasks.length && !document.querySelector('.dialog'),
  { timeout: 60000 });

test('frames that cannot be drawn are asked about in Chinese: damaged data, past the memory for pictures', async (t) => {
  const framesDir = path.join(work, 'frames-reasons');
  execFileSync(PYTHON, [path.join(here, 'frames_fixtures.py'), framesDir]);
  const run = await startIn(t, 'zh');
  const { page } = run;
  await openByDialog(run, [path.join(framesDir, 'frames.vro')]);
  await selectEntries(page, 'sprite/walk.img', 'sprite/huge.img');
  const out = path.join(work, 'out-reasons-frames');
  await extractAllFrames(run, await stringTable('zh'), 'frames', out, ID_NO, ID_NO, ID_NO);
  await settled(page);
  const asked = messageTexts(run);
  const sprites = ['sprite/walk.img', 'sprite/huge.img'];
  asked.forEach((box) => assertSaidIn('zh', box, [...sprites, 'MiB']));
  assert.deepStrictEqual(asked.slice(0, 2).map((box) => box.split('\n')[0]),
    ['sprite/walk.img 的第 2 帧无法绘制：无法解压帧数据。', 'sprite/walk.img 的第 4 帧无法绘制：无法解压帧数据。']);
  assert.match(asked[2], /^sprite\/huge\.img 的第 1 帧无法绘制：绘制它需要 [\d,]+ MiB，超过了为图片预留的 512 MiB。\n/);
  assert.strictEqual(asked.length, 3, asked.join('\n'));
  assertSaidIn('zh', await statusText(page), [path.join(out, 'frames'), 'frames.vro']);
  await shots(run, 'reasons-frames-zh');
  assert.deepStrictEqual(run.errors, []);
});

test('entries not unpacked say why in Chinese: not in the archive, a source of random bytes', async (t) => {
  const run = await startIn(t, 'zh');
  const { page } = run;
  const out = path.join(work, 'out-reasons-unpack');
  const unpack = async (source, names) => {
    await openTool(page, run.say('command.unpackFiles'));
    await page.waitForSelector('.dialog textarea');
    await setField(page, '.dialog textarea', names);
    run.answer(source, out);
    for (const n of [0, 1]) await dialogButton(page, run.say('button.browse'), n);
    await dialogButton(page, run.say('unpack.start'));
    await page.waitForFunction((close) => document.querySelector('.dialog footer button').textContent === close,
      { timeout: 30000 }, run.say('button.close'));
    const notes = await page.evaluate(() => [...document.querySelectorAll('.result-row .note')].map((note) => note.textContent));
    await dialogButton(page, run.say('button.close'));
    return notes;
  };
  const missing = await unpack(path.join(fixtures, 'game.vro'), 'script/readme.txt\nno/such.img');
  assert.deepStrictEqual(missing, ['', '归档中没有条目“no/such.img”']);
  const random = await unpack(path.join(broken, 'random.vro'), 'no/such.img');
  assert.deepStrictEqual(random, ['它既不是打包文件，也不是归档或精灵文件：开头没有任何已知的文件标识']);
  [...missing, ...random].forEach((note) => note && assertSaidIn('zh', note, ['no/such.img']));
  await shots(run, 'reasons-unpack-zh');
  assert.deepStrictEqual(run.errors, []);
});

test('the merge asks about a source of fewer frames in Chinese', async (t) => {
  const run = await startIn(t, 'zh');
  const { page } = run;
  await openByDialog(run, [copyFixture('game.vro')]);
  await selectEntries(page, 'sprite/effect/spark.img', '界面/按钮.img', 'sprite/ui/button.img');
  await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === 'sprite/ui/button.img');
  await menuCommand(page, run.say('menu.edit'), run.say('command.mergeSprites'));
  await page.waitForSelector('.dialog .name-list .source');
  run.answer(ID_NO, ID_NO);
  await dialogButton(page, run.say('merge.confirm'));
  await settled(page);
  const asked = messageTexts(run);
  assert.strictEqual(asked.length, 2, asked.join('\n'));
  asked.forEach((box) => assertSaidIn('zh', box, ['sprite/ui/button.img', 'game.vro', '界面/按钮.img']));
  assert.ok(asked[1].startsWith('game.vro 中的 界面/按钮.img 只有 1 帧，而最长的来源有 12 帧。'), asked[1]);
  assertSaidIn('zh', await statusText(page), ['button.img']);
  assert.deepStrictEqual(run.errors, []);
});

test('each archive\'s message on the status line is said again in Chinese after a change of language', async (t) => {
  const run = await startIn(t, 'en');
  const { page } = run;
  await openByDialog(run, [path.join(broken, 'truncated.vro'), path.join(fixtures, 'game.vro')], 2);
  const show = async (name, text) => {
    await page.evaluate((n) => [...document.querySelectorAll('.sidebar .archives .side-item')]
      .find((item) => item.querySelector('.name').textContent === n).click(), name);
    await page.waitForFunction((n, said) => zanUi.state.current.name === n &&
      document.querySelector('.statusbar .message').textContent === said, { timeout: 5000 }, name, text).catch(() => {});
    return statusText(page);
  };
  const warning = 'Opened truncated.vro, but 16 of its 40 entries cannot be read: their data lies past the end of the ' +
    'file (34,612 bytes), which is cut short.';
  assert.strictEqual(await show('truncated.vro', warning), warning);
  assert.strictEqual(await show('game.vro', 'Opened 2 files.'), 'Opened 2 files.');
  await switchTo(run, 'zh');
  assert.strictEqual(await show('game.vro', '已打开 2 个文件。'), '已打开 2 个文件。');
  const chinese = '已打开 truncated.vro，但其 40 个条目中有 16 个无法读取：其数据位于文件末尾（34,612 字节）之后，文件已被截断。';
  assert.strictEqual(await show('truncated.vro', chinese), chinese);
  await shots(run, 'reasons-status-switched-zh');
  assert.deepStrictEqual(run.errors, []);
});
