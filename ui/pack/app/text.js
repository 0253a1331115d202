// The interface's words in English and Chinese. The language follows the
// user's language id (LCID) unless the settings pin one.

import { en } from './strings/en.js';
import { zh } from './strings/zh.js';

const tables = { en, zh };
const LOCALES = { en: 'en', zh: 'zh-CN' };
let current = en;
let locale = LOCALES.en;
// Number formats of the language, by their count of decimals.
let numberFormats = new Map();

// Chinese for every language id whose primary language is Chinese (0x04).
export function languageOfLcid(lcid) {
  return Number.isInteger(lcid) && (lcid & 0x3ff) === 0x04 ? 'zh' : 'en';
}

export function setLanguage(name) {
  const chosen = tables[name] ? name : 'en';
  current = tables[chosen];
  locale = LOCALES[chosen];
  numberFormats = new Map();
  document.documentElement.lang = locale;
}

// A number (or a BigInt) as the page's language writes numbers in words:
// every count, size and value of a reason goes through here, so one view
// never writes them two ways. decimals: the digits after the point, always
// shown.
export function formatNumber(value, decimals = 0) {
  if (!numberFormats.has(decimals)) {
    numberFormats.set(decimals, new Intl.NumberFormat(locale, { minimumFractionDigits: decimals, maximumFractionDigits: decimals }));
  }
  return numberFormats.get(decimals).format(value);
}

// The text under key, with {name} replaced by params.name; a number goes
// in as formatNumber writes it (an identifier made of digits, as a
// program's exit code, is given as text).
export function t(key, params) {
  const text = current[key] ?? en[key] ?? key;
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in params ? said(params[name]) : whole));
}

function said(value) {
  return typeof value === 'number' || typeof value === 'bigint' ? formatNumber(value) : String(value);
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

// Items (texts, or words of their own) joined as the language of the
// moment they are shown joins a list: "a, b, and c", "a、b和c".
class List {
  constructor(items) {
    this.items = items;
  }

  toString() {
    return formatList(this.items);
  }

  toJSON() {
    return { list: this.items };
  }
}

export function list(items) {
  return new List(items);
}

export function formatList(items) {
  return new Intl.ListFormat(locale, { type: 'conjunction' }).format(items.map(String));
}

// Picks the singular or plural form: keys "x.one" and "x.other".
export function tn(key, count, params = {}) {
  return t(`${key}.${count === 1 ? 'one' : 'other'}`, { count: Number(count), ...params });
}

export function hasText(key) {
  return key in en;
}
