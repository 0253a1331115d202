// The program's reasons: every code the program can give has words in both
// languages (read from the catalogues the program is built from, not from
// the page), and the page says them, nested ones too, without letting a
// value become a code or anything but text.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { en } from '../pack/app/strings/en.js';
import { zh } from '../pack/app/strings/zh.js';
import { parseReasons, reviveMessage, sayReasons } from '../pack/app/reasons.js';
import { lines, list, setLanguage, words, wordsN } from '../pack/app/text.js';

const root = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..');

// Every C++ source of the program's layers but the tests.
function sources(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((item) => {
    const full = path.join(folder, item.name);
    if (item.isDirectory()) return item.name === 'testing' ? [] : sources(full);
    return /\.(h|cpp)$/.test(item.name) && !/_(test|benchmark)\.cpp$/.test(item.name) ? [full] : [];
  });
}

// The ReasonCode definitions of a C++ text: { name, code, english }.
function definitions(text) {
  const found = [];
  const definition = /ReasonCode\s+(\w+)\s*\{\s*"([^"]*)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}/g;
  for (const [, name, code, literals] of text.matchAll(definition)) {
    const english = [...literals.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1].replace(/\\(.)/g, '$1')).join('');
    found.push({ name, code, english });
  }
  return found;
}

const files = ['common', 'formats', 'host'].flatMap((layer) => sources(path.join(root, layer)));
const catalogues = files.filter((file) => /\/reason\/\w+Reasons\.h$/.test(file));
const codes = catalogues.flatMap((file) => definitions(fs.readFileSync(file, 'utf8')));
const placeholders = (text) => [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();

test('the catalogues hold every code, once', () => {
  assert.deepStrictEqual(catalogues.map((file) => path.relative(root, file)).sort(),
    ['common/reason/CommonReasons.h', 'formats/reason/FormatReasons.h', 'host/reason/HostReasons.h']);
  assert.ok(codes.length > 300, `${codes.length} codes`);
  const elsewhere = files.filter((file) => !catalogues.includes(file) && definitions(fs.readFileSync(file, 'utf8')).length);
  assert.deepStrictEqual(elsewhere, []);
  const seen = new Map();
  for (const { name, code } of codes) {
    assert.match(code, /^[A-Za-z0-9._]+$/);
    assert.ok(!seen.has(code), `${code} is given twice (${seen.get(code)}, ${name})`);
    seen.set(code, name);
  }
});

test('every code has English and Chinese words with its placeholders', () => {
  const missing = [];
  for (const { code, english } of codes) {
    const key = `why.${code}`;
    for (const [language, table] of [['en', en], ['zh', zh]]) {
      if (!(key in table)) missing.push(`${language} ${key}`);
      else assert.deepStrictEqual(placeholders(table[key]), placeholders(english), `${language} ${key}`);
    }
  }
  assert.deepStrictEqual(missing, []);
  const known = new Set(codes.map(({ code }) => `why.${code}`));
  const stale = Object.keys(en).filter((key) => key.startsWith('why.') && key !== 'why.end' && !known.has(key));
  assert.deepStrictEqual(stale, []);
});

// Reasons as the program encodes them (common/reason/Reason.h).
const escaped = (text) => text.replace(/[\x1b-\x1f]/g, (c) => `\x1b${String.fromCharCode(c.charCodeAt(0) + 0x40)}`);
const reason = (code, english, values = {}) => `\x1d${code}\x1e${escaped(english)}${Object.entries(values).map(([name, value]) => `\x1f${name}${value}`).join('')}\x1c`;
const text = (value) => `=${escaped(value)}`;
const nested = (value) => `:${value}`;
const number = (digits) => `#${digits}`;
const errno = (name, words) => `!${name}\x1e${escaped(words)}`;

globalThis.document = { documentElement: {} };

test('reasons are said in the language of the page, nested ones and the system\'s errors too', () => {
  const opened = reason('file.itCannotBeRead', 'it cannot be read: {error}', { error: errno('ENOENT', 'no such file or directory') });
  const rebuilt = reason('spriteEdit.cannotBeRebuilt', 'the sprite container "{entry}" cannot be rebuilt: {why}',
    { entry: text('sprite/一.img'), why: nested(reason('archive.emptyFile', 'the file is empty')) });
  const unknownErrno = reason('file.itCannotBeRead', 'it cannot be read: {error}', { error: errno('EWHATEVER', 'some error') });
  const cases = [
    [opened, 'it cannot be read: no such file or directory', '读取失败：没有那个文件或文件夹'],
    [rebuilt, 'the sprite container "sprite/一.img" cannot be rebuilt: the file is empty', '无法重建精灵“sprite/一.img”：该文件是空的'],
    [`BAD ${reason('archive.noKnownMagic', 'x')}!`, 'BAD it is neither an archive nor a sprite file: it begins with no known magic!',
      'BAD 它既不是归档也不是精灵文件：开头没有任何已知的文件标识!'],
    [unknownErrno, 'it cannot be read: some error', '读取失败：some error'],
    [reason('new.code', 'a code this page does not know: {name}', { name: text('x') }), 'a code this page does not know: x',
      'a code this page does not know: x'],
    // Numbers are written as the page writes its own; a name of digits stays as it is.
    [reason('extract.dataPastEnd', 'x', { first: number('34612'), end: number('35612'), size: number('18446744073709551615') }),
      'its data, bytes 34,612 to 35,612, lies past the end of the archive (18,446,744,073,709,551,615 bytes)',
      '其数据（第 34,612 至 35,612 字节）位于归档末尾（18,446,744,073,709,551,615 字节）之后'],
    [reason('entry.none', 'x', { entry: text('20240') }), 'no entry "20240" in the archive', '归档中没有条目“20240”'],
    [reason('new.code', 'at {offset}', { offset: number('-12') }), 'at -12', 'at -12'],
    ['plain English of another program', 'plain English of another program', 'plain English of another program'],
  ];
  for (const [given, english, chinese] of cases) {
    setLanguage('en');
    assert.strictEqual(sayReasons(given), english);
    setLanguage('zh');
    assert.strictEqual(sayReasons(given), chinese);
  }
  setLanguage('en');
});

test('a value stays text: it neither forges a code nor becomes markup', () => {
  const forged = `a${reason('archive.emptyFile', 'the file is empty')}<img src=x onerror=alert(1)>{why}`;
  const given = reason('entry.none', 'no entry "{entry}" in the archive', { entry: text(forged) });
  const parts = parseReasons(given);
  assert.strictEqual(parts.length, 1);
  assert.strictEqual(parts[0].values.entry.text, forged);
  setLanguage('zh');
  const said = sayReasons(given);
  assert.strictEqual(said, '归档中没有条目“aarchive.emptyFilethe file is empty<img src=x onerror=alert(1)>{why}”');
  assert.doesNotMatch(said, /[\x1c-\x1f]/);
  setLanguage('en');
  // Nor does the English that comes with a code the page does not know.
  assert.strictEqual(sayReasons(reason('new.code', '\x1d{x}\x1e\x1f\x1c', { x: text('y') })), 'y');
  // Broken encodings are no reasons; their characters go.
  for (let cut = 1; cut < given.length; cut++) assert.doesNotMatch(sayReasons(given.slice(0, cut)), /[\x1c-\x1f]/);
  let deep = reason('archive.emptyFile', 'the file is empty');
  for (let i = 0; i < 40; i++) deep = reason('entry.of', '{entry}: {why}', { entry: text('e'), why: nested(deep) });
  assert.doesNotMatch(sayReasons(deep), /[\x1c-\x1f]/);
});

test('a message is said again in another language after a reload: with a reason, a count, on several lines', () => {
  const failed = words('open.failed', { name: 'random.vro', reason: reviveMessage({ programReason: reason('archive.emptyFile', 'x') }) });
  const cases = [
    [failed, 'Cannot open random.vro: the file is empty.', '无法打开 random.vro：该文件是空的。'],
    [wordsN('open.done', 2), 'Opened 2 files.', '已打开 2 个文件。'],
    [wordsN('merge.doneLeftOut', 2, { done: 1234, total: 1236, name: 'a.img',
      left: list([words('merge.sourceEntry', { entry: 'b.img', archive: 'g.vro' }), 'c.img']) }),
    'Merged 1,234 of 1,236 sources into a.img; b.img of g.vro and c.img were left out: they cannot be read as sprites.',
    '已将 1,236 个来源中的 1,234 个合并到 a.img；g.vro 中的 b.img和c.img 未合并：它们无法作为精灵读取。'],
    [lines([wordsN('open.done', 1), failed]), 'Opened.\nCannot open random.vro: the file is empty.',
      '已打开。\n无法打开 random.vro：该文件是空的。'],
  ];
  for (const [message, english, chinese] of cases) {
    const kept = JSON.parse(JSON.stringify({ message }));
    setLanguage('en');
    assert.strictEqual(String(message), english);
    setLanguage('zh');
    assert.strictEqual(String(reviveMessage(kept.message)), chinese);
  }
  setLanguage('en');
});
