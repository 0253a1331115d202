// Every text the interface uses exists in English and in Chinese.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { en } from '../pack/app/strings/en.js';
import { zh } from '../pack/app/strings/zh.js';
import { languageOfLcid } from '../pack/app/text.js';

const app = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'pack', 'app');
const source = fs.readdirSync(app).filter((f) => f.endsWith('.js')).map((f) => fs.readFileSync(path.join(app, f), 'utf8')).join('\n');

test('both languages have the same keys, with the same placeholders', () => {
  assert.deepStrictEqual(Object.keys(zh).sort(), Object.keys(en).sort());
  for (const key of Object.keys(en)) {
    const names = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    assert.deepStrictEqual(names(zh[key]), names(en[key]), key);
  }
});

test('every key the code names is there', () => {
  const plain = [...source.matchAll(/\b(?:t|words)\('([\w.-]+)'/g)].map((m) => m[1]);
  const counted = [...source.matchAll(/\b(?:tn|wordsN)\('([\w.-]+)'/g)].flatMap((m) => [`${m[1]}.one`, `${m[1]}.other`]);
  const labels = [...source.matchAll(/(?:label|short|key): '([a-z]+\.[\w.-]+)'/g)].map((m) => m[1]);
  const missing = [...plain, ...counted, ...labels].filter((key) => !(key in en));
  assert.deepStrictEqual(missing, []);
});

test('Chinese for the Chinese language ids, English otherwise', () => {
  assert.deepStrictEqual([0x0804, 0x0404, 0x0c04, 0x1004, 0x0409, 0x0411, undefined].map(languageOfLcid),
    ['zh', 'zh', 'zh', 'zh', 'en', 'en', 'en']);
});
