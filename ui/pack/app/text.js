// The interface's words in English and Chinese. The language follows the
// user's language id (LCID) unless the settings pin one.

import { en } from './strings/en.js';
import { zh } from './strings/zh.js';

const tables = { en, zh };
let current = en;

// Chinese for every language id whose primary language is Chinese (0x04).
export function languageOfLcid(lcid) {
  return Number.isInteger(lcid) && (lcid & 0x3ff) === 0x04 ? 'zh' : 'en';
}

export function setLanguage(name) {
  const chosen = tables[name] ? name : 'en';
  current = tables[chosen];
  document.documentElement.lang = chosen === 'zh' ? 'zh-CN' : 'en';
}

// The text under key, with {name} replaced by params.name.
export function t(key, params) {
  const text = current[key] ?? en[key] ?? key;
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in params ? String(params[name]) : whole));
}

// The text under key with params (as t(), or as tn() with a count), said
// in the language of the moment it is shown (a message kept on screen says
// it again after a change of language). Params may be words of their own,
// or a program's reason (reasons.js).
class Words {
  constructor(key, params, count) {
    this.key = key;
    this.params = params;
    this.count = count;
  }

  toString() {
    return this.count === undefined ? t(this.key, this.params) : tn(this.key, this.count, this.params);
  }

  toJSON() {
    return { words: this.key, count: this.count, params: this.params };
  }
}

export function words(key, params) {
  return new Words(key, params);
}

export function wordsN(key, count, params = {}) {
  return new Words(key, params, count);
}

// Messages one under the other, each said as words() are.
class Lines {
  constructor(list) {
    this.list = list;
  }

  toString() {
    return this.list.map(String).join('\n');
  }

  toJSON() {
    return { lines: this.list };
  }
}

export function lines(list) {
  return list.length === 1 ? list[0] : new Lines(list);
}

// Picks the singular or plural form: keys "x.one" and "x.other".
export function tn(key, count, params = {}) {
  return t(`${key}.${count === 1 ? 'one' : 'other'}`, { count: Number(count).toLocaleString(), ...params });
}

export function hasText(key) {
  return key in en;
}
