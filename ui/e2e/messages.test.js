'use strict';
// End-to-end tests of the messages that say what the work did: the end of
// an extraction names the archive and the folder written (and, when nothing
// was written, says so as a warning and leaves no folder), an entry that was
// not unpacked says which way and why, the merge asks about a source of
// fewer frames with both counts and one answer for all, the status line
// keeps each archive's message with its archive, and the tool dialogs say
// how they ended; a refused rename keeps its dialog. Each in English and in
// Chinese, the real program driven as a user would (uiSession.js).

const test = require('node:test');
const assert = require('node:assert');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const {
  PYTHON, here, work, fixtures, manifest, copyFixture, startUi, press, openByDialog, selectEntry, selectEntries,
  statusText, checkSprite, serveHttp, shots, setField, menuCommand, dialogButton, openTool, messageBoxes, stringTable,
  extractAllFrames, DEFAULT_SIZE, MINIMUM_SIZE,
} = require('./uiSession');

const broken = path.join(fixtures, 'broken');
const LANGUAGES = ['en', 'zh'];
const ID_YES = 6;
const ID_NO = 7;
const ID_CANCEL = 2;

// The program with its page in lang; run.label(key) is the page's word
// under key, to find its buttons and menus by the labels a user reads
// (what the tests expect is written out below).
async function startIn(t, lang) {
  const run = await startUi(t, lang === 'zh'
    ? { publicOptions: { 'Zan_Carvester/appurl': 'client://zan_carvester/ui/index.htm?lang=zh' } } : {});
  const table = await stringTable(lang);
  run.label = (key) => table[key];
  return run;
}

// The steps of uiSession.js, with the page's words named by their keys.
const menuKeys = (run, menuKey, commandKey) => menuCommand(run.page, run.label(menuKey), run.label(commandKey));
const tool = (run, commandKey) => openTool(run.page, run.label(commandKey));
const button = (run, key, n = 0) => dialogButton(run.page, run.label(key), n);

// Waits until the status line holds a message that contains part.
async function statusWith(page, part) {
  await page.waitForFunction((text) => document.querySelector('.statusbar .message').textContent.includes(text),
    { timeout: 30000, polling: 20 }, part).catch(() => {});
  return statusText(page);
}

// A tool's dialog once its work has ended: title, line, total and rows.
async function finishedTool(run) {
  const { page } = run;
  await page.waitForFunction((close) => document.querySelector('.dialog footer button').textContent === close,
    { timeout: 30000 }, run.label('button.close'));
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  return page.evaluate(() => ({
    title: document.querySelector('.dialog header h3').textContent,
    line: document.querySelector('.task-progress .what').textContent,
    total: document.querySelector('.results .summary .badge').textContent,
    rows: [...document.querySelectorAll('.result-row')].map((row) => [...row.children].map((cell) => cell.textContent)),
    // Notes cut short: those whose text does not fit their cell.
    cut: [...document.querySelectorAll('.result-row .note')].filter((note) => note.scrollWidth > note.clientWidth)
      .map((note) => note.textContent),
  }));
}

// A copy of game.vro opened, with entry chosen: its path and its bytes.
async function openCopyAt(run, entry) {
  const archive = copyFixture('game.vro');
  const before = fs.readFileSync(archive);
  await openByDialog(run, [archive]);
  await selectEntry(run.page, entry);
  return { archive, before };
}

async function closeTool(run) {
  await button(run, 'button.close');
  await run.page.waitForFunction(() => !document.querySelector('.dialog'));
}

const EXTRACTED = {
  en: (folder) => `Extracted 24 entries of truncated.vro into ${folder}. 16 entries were skipped: their data is missing from the archive.`,
  zh: (folder) => `已将 truncated.vro 的 24 个条目提取到 ${folder}。跳过了 16 个条目：这些条目的数据在归档中缺失。`,
};

for (const lang of LANGUAGES) {
  test(`[${lang}] the end of an extraction names the archive and the folder it wrote`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    await openByDialog(run, [path.join(broken, 'truncated.vro')]);
    // "In a folder named truncated" is on: the files go below out/trunc.
    const out = path.join(work, `out-${lang}`, 'trunc');
    await menuKeys(run, 'menu.extract', 'command.extractAll');
    await page.waitForSelector('.dialog .choice');
    run.answer(out, ID_YES);
    await button(run, 'button.browse');
    await button(run, 'extract.start');
    const written = path.join(out, 'truncated');
    assert.strictEqual(await statusWith(page, written), EXTRACTED[lang](written));
    assert.strictEqual(fs.readdirSync(path.join(written, 'data')).length, 24);
    await shots(run, `messages-extract-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

// Extractions that wrote nothing, and what the user reads at their end.
const NOTHING = {
  en: {
    missing: 'Nothing was extracted from truncated.vro. One entry was skipped: its data is missing from the archive.',
    undrawable: 'Nothing was extracted from undrawable.img. One frame was skipped: it cannot be drawn.',
    stopped: 'Extraction of 2 sprites stopped, as you chose (nothing was written).',
  },
  zh: {
    missing: '没有从 truncated.vro 提取任何文件。跳过了 1 个条目：其数据在归档中缺失。',
    undrawable: '没有从 undrawable.img 提取任何文件。跳过了 1 帧：该帧无法绘制。',
    stopped: '已按您的选择停止提取 2 个精灵（没有写入任何文件）。',
  },
};

const framesDir = path.join(work, 'frames');
execFileSync(PYTHON, [path.join(here, 'frames_fixtures.py'), framesDir]);

// The status line's message, once it says text, and whether it is a
// warning.
async function warning(page, text) {
  return [await statusWith(page, text),
    await page.evaluate(() => document.querySelector('.statusbar .message').classList.contains('warn'))];
}

for (const lang of LANGUAGES) {
  test(`[${lang}] the missing data of a cut archive, skipped, is said as nothing extracted, and no folder named or made`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    await openByDialog(run, [path.join(broken, 'truncated.vro')]);
    // The list shows the rows in sight: the entry is found by its name first.
    await page.type('#entries input[type=search]', 'part30');
    await selectEntry(page, 'data/part30.bin');
    const x22 = path.join(work, `x22-${lang}`);
    await press(page, 'Control', 'KeyE');
    await page.waitForSelector('.dialog .choice');
    run.answer(x22, ID_NO);
    await button(run, 'button.browse');
    await button(run, 'extract.start');
    assert.deepStrictEqual(await warning(page, NOTHING[lang].missing), [NOTHING[lang].missing, true]);
    assert.strictEqual(messageBoxes(run).length, 1);
    assert.ok(!fs.existsSync(x22), 'no folder was made');
    await shots(run, `messages-nothing-entries-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });

  test(`[${lang}] the frames of a sprite file, every one skipped, are said as nothing extracted, the file named once`, async (t) => {
    const run = await startIn(t, lang);
    await openByDialog(run, [path.join(fixtures, 'undrawable.img')]);
    const pictures = path.join(work, `undrawable-${lang}`);
    await extractAllFrames(run, await stringTable(lang), 'frames', pictures, ID_NO);
    assert.deepStrictEqual(await warning(run.page, NOTHING[lang].undrawable), [NOTHING[lang].undrawable, true]);
    assert.ok(!fs.existsSync(pictures), 'no folder was made');
    await shots(run, `messages-nothing-frames-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });

  // Stopped at the first frame that cannot be drawn: the folders the GIF was
  // being written in go; the folder chosen, there before, stays.
  test(`[${lang}] the GIFs of several sprites, stopped, name them all and leave no folder they made`, async (t) => {
    const run = await startIn(t, lang);
    await openByDialog(run, [path.join(framesDir, 'frames.vro')]);
    await selectEntries(run.page, 'sprite/walk.img', 'sprite/run.img');
    const gifs = path.join(work, `gifs-${lang}`);
    fs.mkdirSync(gifs);
    await extractAllFrames(run, await stringTable(lang), 'gif', gifs, ID_CANCEL);
    assert.deepStrictEqual(await warning(run.page, NOTHING[lang].stopped), [NOTHING[lang].stopped, true]);
    assert.deepStrictEqual(fs.readdirSync(gifs), []);
    await shots(run, `messages-nothing-gifs-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

const UNPACKED = {
  en: {
    title: 'Unpacking from game.vro finished',
    line: (folder) => `Unpacked 1 of 2 from game.vro into ${folder}; one failed.`,
    total: '2 files',
    states: ['written', 'not unpacked'],
    missing: 'no entry "no/such.img" in the archive',
    randomTitle: 'Unpacking from random.vro finished',
    random: 'it is neither a packed file, an archive nor a sprite file: it begins with no known magic',
  },
  zh: {
    title: '从 game.vro 解包完成',
    line: (folder) => `已从 game.vro 解包 1/2 个到 ${folder}；一个失败。`,
    total: '共 2 个文件',
    states: ['已写入', '未能解包'],
    missing: '归档中没有条目“no/such.img”',
    randomTitle: '从 random.vro 解包完成',
    random: '它既不是打包文件，也不是归档或精灵文件：开头没有任何已知的文件标识',
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] unpacking says which entries failed and why, and the dialog keeps its fields`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    const expected = UNPACKED[lang];
    const out = path.join(work, `out-unpack-${lang}`);
    const game = path.join(fixtures, 'game.vro');
    await tool(run, 'command.unpackFiles');
    run.answer(game, out);
    await button(run, 'button.browse', 0);
    await page.type('.dialog textarea', 'script/readme.txt\nno/such.img');
    await button(run, 'button.browse', 1);
    await button(run, 'unpack.start');
    // The rows name the files below the folder that the line names.
    const written = ['script/readme.txt', 'no/such.img'];
    const done = await finishedTool(run);
    assert.deepStrictEqual(done, {
      title: expected.title,
      line: expected.line(out),
      total: expected.total,
      rows: [[written[0], expected.states[0], ''], [written[1], expected.states[1], expected.missing]],
      cut: [],
    });
    assert.strictEqual(await statusText(page), expected.line(out));
    assert.ok(fs.existsSync(path.join(out, written[0])) && !fs.existsSync(path.join(out, written[1])));
    await shots(run, `messages-unpack-${lang}`);
    await closeTool(run);

    // Used again, the dialog holds what it was given; a source that is no
    // archive at all says so for each entry.
    await tool(run, 'command.unpackFiles');
    assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('.dialog .field')].map((f) => f.value)),
      [game, 'script/readme.txt\nno/such.img', out]);
    run.answer(path.join(broken, 'random.vro'));
    await button(run, 'button.browse', 0);
    await button(run, 'unpack.start');
    const random = await finishedTool(run);
    assert.strictEqual(random.title, expected.randomTitle);
    assert.deepStrictEqual(random.rows, written.map((file) => [file, expected.states[1], expected.random]));
    assert.deepStrictEqual(random.cut, []);
    // Nothing was unpacked: no folder is named.
    assert.strictEqual(random.line, run.label('unpack.noneDone.other').replace('{name}', 'random.vro')
      .replace('{count}', String(written.length)));
    await shots(run, `messages-unpack-random-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

// Merged into sprite/ui/button.img (3 frames): the sprites 界面/按钮.img (1)
// and sprite/effect/spark.img (12). English answers Yes, for every source;
// Chinese No, for one at a time.
const MERGE = {
  en: {
    answers: [ID_YES],
    asked: ['sprite/ui/button.img, the entry merged into, has 3 frames; the longest source has 12 frames. ' +
      'The frames it lacks are made from the other sources alone.'],
    choices: 'Merge every such source as it is? Yes merges them all without asking again, No merges this one and ' +
      'asks about the next, Cancel stops.',
    done: 'Merged 3 sources into button.img.',
  },
  zh: {
    answers: [ID_NO, ID_NO],
    asked: ['要合并到的条目 sprite/ui/button.img 只有 3 帧，而最长的来源有 12 帧。它没有的帧只由其他来源合成。',
      'game.vro 中的 界面/按钮.img 只有 1 帧，而最长的来源有 12 帧。它没有的帧只由其他来源合成。'],
    choices: '按原样合并所有这样的来源？“是”全部合并且不再询问，“否”只合并这一个并询问下一个，“取消”停止。',
    done: '已将 3 个来源合并到 button.img。',
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] the merge asks about a source of fewer frames with both counts, once for all if the user likes`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    const expected = MERGE[lang];
    const archive = copyFixture('game.vro');
    await openByDialog(run, [archive]);
    await selectEntry(page, 'sprite/effect/spark.img');
    for (const name of ['界面/按钮.img', 'sprite/ui/button.img']) {
      await page.evaluate((n) => [...document.querySelectorAll('.entry-row')].find((r) => r.title === n)
        .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, ctrlKey: true })), name);
    }
    await page.waitForFunction(() => zanUi.state.current.currentEntry()?.path === 'sprite/ui/button.img');
    await menuKeys(run, 'menu.edit', 'command.mergeSprites');
    await page.waitForSelector('.dialog .name-list .source');
    run.answer(...expected.answers);
    await button(run, 'merge.confirm');
    assert.strictEqual(await statusWith(page, 'button.img'), expected.done);
    const asked = messageBoxes(run);
    assert.strictEqual(asked.length, expected.asked.length, asked.join('\n'));
    expected.asked.forEach((text, i) => {
      assert.ok(asked[i].includes(`${text}\n\n${expected.choices}`), asked[i]);
      assert.match(asked[i], /style 0x33/);
    });
    const order = manifest.entries.findIndex((e) => e.name === 'sprite/ui/button.img');
    checkSprite(archive, order, { version: 2, nodes: Array(12).fill({ format: 16, type: 6 }) });
    await shots(run, `messages-merge-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

const STATUS = {
  en: {
    opened: 'Opened 2 files.',
    warning: 'Opened truncated.vro, but 16 of its 40 entries cannot be read: their data lies past the end of the ' +
      'file (34,612 bytes), which is cut short.',
    general: 'Pictures will be rendered again.',
  },
  zh: {
    opened: '已打开 2 个文件。',
    warning: '已打开 truncated.vro，但其 40 个条目中有 16 个无法读取：其数据位于文件末尾（34,612 字节）之后，文件已被截断。',
    general: '图片将重新绘制。',
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] the status line shows each archive's message with its archive, and again on coming back`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    const expected = STATUS[lang];
    await openByDialog(run, [path.join(broken, 'truncated.vro'), path.join(fixtures, 'game.vro')], 2);
    // The status line, once it says text (or after a while, whatever it says).
    const status = async (text) => {
      await page.waitForFunction((t) => document.querySelector('.statusbar .message').textContent === t,
        { timeout: 5000, polling: 20 }, text).catch(() => {});
      return page.evaluate(() => {
        const message = document.querySelector('.statusbar .message');
        return [message.textContent, message.classList.contains('error')];
      });
    };
    const show = async (name, text) => {
      await page.evaluate((n) => [...document.querySelectorAll('.sidebar .archives .side-item')]
        .find((item) => item.querySelector('.name').textContent === n).click(), name);
      await page.waitForFunction((n) => zanUi.state.current.name === n, {}, name);
      return status(text);
    };
    // game.vro is shown: the warning about truncated.vro is not its message.
    assert.deepStrictEqual(await status(expected.opened), [expected.opened, false]);
    assert.deepStrictEqual(await show('truncated.vro', expected.warning), [expected.warning, true]);
    await shots(run, `messages-status-truncated-${lang}`);
    assert.deepStrictEqual(await show('game.vro', expected.opened), [expected.opened, false]);
    await shots(run, `messages-status-game-${lang}`);
    // A message about no archive is shown with any; each archive still
    // brings back its own.
    await menuKeys(run, 'menu.tools', 'command.clearCache');
    assert.deepStrictEqual(await status(expected.general), [expected.general, false]);
    assert.deepStrictEqual(await show('truncated.vro', expected.warning), [expected.warning, true]);
    // Closed, its message goes with it.
    await press(page, 'Control', 'KeyW');
    await page.waitForFunction(() => zanUi.state.archives.length === 1);
    assert.deepStrictEqual(await status(expected.opened), [expected.opened, false]);
    assert.deepStrictEqual(run.errors, []);
  });
}

const TOOLS = {
  en: {
    verify: {
      title: 'Check of files.lst finished',
      line: 'Checked the 4 files of files.lst; 2 need attention.',
      total: '4 files',
      sizeRow: ['b.txt', 'size differs', 'listed 5 bytes, found 25 bytes'],
    },
    download: { title: 'Download of one file finished', total: 'one file', line: (folder) => `Downloaded the file into ${folder}.` },
  },
  zh: {
    verify: {
      title: 'files.lst 校验完成',
      line: '已校验 files.lst 中的 4 个文件；2 个需要注意。',
      total: '共 4 个文件',
      sizeRow: ['b.txt', '大小不同', '列表为 5 字节，实际为 25 字节'],
    },
    download: { title: '一个文件的下载已结束', total: '共一个文件', line: (folder) => `已将该文件下载到 ${folder}。` },
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] a tool's dialog says how its work ended: title, counts, sizes listed and found`, async (t) => {
    const base = await serveHttp(t, (request, response) => {
      response.writeHead(200, { 'Content-Length': 3 });
      response.end('abc');
    });
    const run = await startIn(t, lang);
    const { page } = run;
    const expected = TOOLS[lang];

    run.answer(path.join(fixtures, 'list', 'files.lst'));
    await tool(run, 'command.verifyList');
    await button(run, 'verify.start');
    const verify = await finishedTool(run);
    assert.strictEqual(verify.title, expected.verify.title);
    assert.strictEqual(verify.line, expected.verify.line);
    assert.strictEqual(verify.total, expected.verify.total);
    assert.deepStrictEqual(verify.rows.find((row) => row[0] === 'b.txt'), expected.verify.sizeRow);
    assert.deepStrictEqual(verify.cut, []);
    await shots(run, `messages-verify-${lang}`);
    await closeTool(run);

    const folder = path.join(work, `out-download-${lang}`);
    await tool(run, 'command.downloadFiles');
    await page.type('.dialog textarea', `${base}/one.bin`);
    run.answer(folder);
    await button(run, 'button.browse');
    await button(run, 'download.start');
    const download = await finishedTool(run);
    assert.strictEqual(download.title, expected.download.title);
    assert.strictEqual(download.total, expected.download.total);
    assert.strictEqual(download.line, expected.download.line(folder));
    await shots(run, `messages-download-${lang}`);
    // The notice of the end stays behind the dialog: a click on any of the
    // dialog's buttons reaches it, at either size.
    for (const size of [MINIMUM_SIZE, DEFAULT_SIZE]) {
      await page.setViewport(size);
      assert.ok(await page.$('.toast'), 'a notice is up');
      const covered = await page.evaluate(() => [...document.querySelectorAll('.dialog button')]
        .filter((button) => button.offsetParent)
        .filter((button) => {
          const box = button.getBoundingClientRect();
          return !button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
        }).map((button) => button.textContent));
      assert.deepStrictEqual(covered, [], `${size.width} x ${size.height}`);
    }
    assert.deepStrictEqual(run.errors, []);
  });
}

// Names no extraction could write: each is refused in its dialog, which
// stays open with the name typed. A name of a hundred Chinese characters
// fits the archive (two bytes each there) but not a file system (three
// bytes each on disk, past the 255 of one name).
const LONG_NAME = `script/${'长'.repeat(100)}.txt`;
const UNWRITABLE = {
  en: {
    'sprite/': 'The name cannot end with /: that names a folder, not an entry.',
    'a/../b.img': 'The name cannot have “..” as a folder or file name: no extraction could write such an entry.',
    '../../escape.img': 'The name cannot have “..” as a folder or file name: no extraction could write such an entry.',
    'script//readme.txt': 'The name cannot begin with a / or \\, nor have two in a row: every folder in it needs a name.',
    'fx\\': 'The name cannot end with \\: that names a folder, not an entry.',
    [LONG_NAME]: 'The name cannot have a folder or file name of more than 255 bytes on disk: no extraction could write such an entry.',
  },
  zh: {
    'sprite/': '名称不能以 / 结尾：那样指的是文件夹，而不是条目。',
    'a/../b.img': '名称不能以“..”作为文件夹名或文件名：这样的条目无法提取。',
    '../../escape.img': '名称不能以“..”作为文件夹名或文件名：这样的条目无法提取。',
    'script//readme.txt': '名称不能以 / 或 \\ 开头，也不能有两个相连：其中每个文件夹都需要名称。',
    'fx\\': '名称不能以 \\ 结尾：那样指的是文件夹，而不是条目。',
    [LONG_NAME]: '名称中的文件夹名或文件名在磁盘上不能超过 255 个字节：这样的条目无法提取。',
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] a name no extraction could write is refused in the rename and new entry dialogs, which keep it`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    const { archive, before } = await openCopyAt(run, 'script/readme.txt');
    const shown = () => page.evaluate(() => ({
      name: document.querySelector('.dialog input.field')?.value,
      error: document.querySelector('.dialog .error')?.textContent,
    }));
    const refused = async (confirmKey, name) => {
      await setField(page, '.dialog input.field', name);
      await button(run, confirmKey);
      await page.waitForFunction(() => document.querySelector('.dialog .error')?.textContent);
      assert.deepStrictEqual(await shown(), { name, error: UNWRITABLE[lang][name] });
    };
    await page.keyboard.press('F2');
    await page.waitForSelector('.dialog input.field');
    for (const name of ['a/../b.img', '../../escape.img', 'script//readme.txt', 'sprite/', LONG_NAME]) {
      await refused('rename.confirm', name);
    }
    await shots(run, `messages-rename-folder-${lang}`);
    await button(run, 'button.cancel');
    await page.waitForFunction(() => !document.querySelector('.dialog'));

    await menuKeys(run, 'menu.edit', 'command.newSprite');
    await page.waitForSelector('.dialog input.field');
    await refused('newSprite.create', 'fx\\');
    await refused('newSprite.create', 'sprite/');
    await shots(run, `messages-new-sprite-folder-${lang}`);
    await button(run, 'button.cancel');
    await page.waitForFunction(() => !document.querySelector('.dialog'));
    assert.ok(fs.readFileSync(archive).equals(before));
    assert.deepStrictEqual(run.errors, []);
  });
}

// A list whose digest differs names both digests, and a download into an
// archive open in the program says so with the path: the rows grow to
// show the whole of each, at both sizes of the window.
for (const lang of LANGUAGES) {
  test(`[${lang}] a results list shows whole reasons, wrapped, at both sizes: a digest that differs, a download into an open archive`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    const cut = () => page.evaluate(() => [...document.querySelectorAll('.result-row .path, .result-row .note')]
      .filter((cell) => cell.scrollWidth > cell.clientWidth || cell.scrollHeight > cell.clientHeight
        || cell.getBoundingClientRect().bottom > cell.closest('.result-row').getBoundingClientRect().bottom)
      .map((cell) => cell.textContent));
    const tall = () => page.evaluate(() => [...document.querySelectorAll('.result-row')]
      .map((row) => Math.round(row.getBoundingClientRect().height)));
    const digest = (text) => crypto.createHash('sha256').update(text).digest('hex');

    run.answer(path.join(fixtures, 'list', 'digests.lst'));
    await tool(run, 'command.verifyList');
    await button(run, 'verify.start');
    const verify = await finishedTool(run);
    assert.strictEqual(verify.rows.length, 1);
    assert.strictEqual(verify.rows[0][0], 'e.txt');
    assert.strictEqual(verify.rows[0][2].toLowerCase(), (lang === 'zh'
      ? `列表为 ${digest('echo!')}，实际为 ${digest('ECHO!')}` : `listed ${digest('echo!')}, found ${digest('ECHO!')}`));
    for (const size of [DEFAULT_SIZE, MINIMUM_SIZE]) {
      await page.setViewport(size);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.deepStrictEqual(await cut(), [], `${size.width} x ${size.height}`);
      assert.ok((await tall())[0] > 28, 'the row of the long note grows');
    }
    await page.setViewport(DEFAULT_SIZE);
    await shots(run, `messages-verify-digest-${lang}`);
    await closeTool(run);

    // A second download of the archive open in the program: its file is
    // no destination.
    const archive = copyFixture('game.vro');
    const before = fs.readFileSync(archive);
    const base = await serveHttp(t, (request, response) => {
      response.writeHead(200, { 'Content-Length': before.length });
      response.end(before);
    });
    await openByDialog(run, [archive]);
    const folder = path.dirname(archive);
    await tool(run, 'command.downloadFiles');
    await page.type('.dialog textarea', `${base}/a/rather/long/path/to/show/that/the/address/column/wraps/too/game.vro`);
    run.answer(folder);
    await button(run, 'button.browse');
    await button(run, 'download.start');
    const download = await finishedTool(run);
    assert.deepStrictEqual(download.rows.map((row) => row.slice(1)), [[run.label('download.cannotWrite'),
      lang === 'zh' ? `${archive}：这是本程序中打开的归档` : `${archive}: an archive open in the program`]]);
    for (const size of [MINIMUM_SIZE, DEFAULT_SIZE]) {
      await page.setViewport(size);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.deepStrictEqual(await cut(), [], `${size.width} x ${size.height}`);
    }
    assert.ok(fs.readFileSync(archive).equals(before));
    // Nothing was downloaded: no folder is named.
    assert.strictEqual(download.line, run.label('download.noneDone.one'));
    await shots(run, `messages-download-open-archive-${lang}`);
    assert.deepStrictEqual(run.errors, []);
  });
}

const RENAME = {
  en: {
    refused: 'Not renamed: "\u0E01" (U+0E01) cannot be written in code page CP936.',
    done: 'Renamed readme.txt to script/read-me.txt.',
    stored: 'Renamed read-me.txt to script/read_me_1_.txt.',
  },
  zh: {
    refused: '未重命名：“\u0E01”（U+0E01）无法用代码页 CP936 写出。',
    done: '已将 readme.txt 重命名为 script/read-me.txt。',
    stored: '已将 read-me.txt 重命名为 script/read_me_1_.txt。',
  },
};

for (const lang of LANGUAGES) {
  test(`[${lang}] a rename the archive refuses keeps its dialog open with the name typed and the reason`, async (t) => {
    const run = await startIn(t, lang);
    const { page } = run;
    const { archive, before } = await openCopyAt(run, 'script/readme.txt');
    const rename = async (name) => {
      await setField(page, '.dialog input.field', name);
      await button(run, 'rename.confirm');
    };
    await page.keyboard.press('F2');
    await page.waitForSelector('.dialog input.field');
    const typed = 'script/read\u0E01me.txt';
    await rename(typed);
    await page.waitForFunction(() => document.querySelector('.dialog .error')?.textContent);
    assert.deepStrictEqual(await page.evaluate(() => ({
      name: document.querySelector('.dialog input.field').value,
      error: document.querySelector('.dialog .error').textContent,
    })), { name: typed, error: RENAME[lang].refused });
    assert.ok(fs.readFileSync(archive).equals(before));
    await shots(run, `messages-rename-${lang}`);
    // Corrected, the same dialog renames.
    await rename('script/read-me.txt');
    await page.waitForFunction(() => !document.querySelector('.dialog'));
    assert.strictEqual(await statusWith(page, 'read-me'), RENAME[lang].done);
    assert.ok(await page.evaluate(() => zanUi.state.current.entries.some((e) => e.path === 'script/read-me.txt')));
    // The archive stores each of | : ? , ; as '_': the end says the name
    // stored, and the entry stays chosen under it.
    await page.keyboard.press('F2');
    await page.waitForSelector('.dialog input.field');
    await rename('script/read:me|1?.txt');
    await page.waitForFunction(() => !document.querySelector('.dialog'));
    assert.strictEqual(await statusWith(page, 'read_me'), RENAME[lang].stored);
    assert.deepStrictEqual(await page.evaluate(() => [zanUi.state.current.currentEntry()?.path,
      document.querySelector('.detail-head .title')?.title]), ['script/read_me_1_.txt', 'script/read_me_1_.txt']);
    assert.deepStrictEqual(run.errors, []);
  });
}
