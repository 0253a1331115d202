// Why something did not succeed, in the user's words: the program's own
// reason where it gave one (why an immediate function failed, why a
// worker's work failed, why a frame cannot be drawn, why a download did not
// come), else the page's refusal, a cancel, or the meaning of the worker's
// exit code.
//
// The program gives its reasons as codes with values (common/reason/Reason.h
// says how they travel): GS code RS english { US name value } FS, where a
// value is "=" text, "#" a number, ":" a reason, or "!" the system's error
// name, RS and its text; in english and in a text value the characters
// U+001B..U+001F are escaped as ESC and the character plus 0x40. Each code
// is said with the string table's "why.<code>" (the English template it
// came with when the table lacks it), the system's errors with
// "errno.<NAME>" (else the system's own words), numbers as the page writes
// its numbers (formatNumber), and the values go in as text: nothing of them
// becomes markup or a code.

import { call, has } from './native.js';
import { formatNumber, hasText, lines, list, t, words, wordsN } from './text.js';

const ESC = '\x1b';
const FS = '\x1c';
const GS = '\x1d';
const RS = '\x1e';
const US = '\x1f';
const RESERVED = /[\x1c-\x1f]/g;
// No reason of the program nests deeper.
const MAX_DEPTH = 16;

// Reads one reason from text at position at; null when there is none.
// Answers { reason, end } with end the position after it.
function readReason(text, at, depth = 0) {
  let i = at;
  const take = (c) => {
    if (text[i] !== c) return false;
    i += 1;
    return true;
  };
  const run = (pattern) => {
    const start = i;
    while (i < text.length && pattern.test(text[i])) i += 1;
    return text.slice(start, i);
  };
  const plain = () => {
    let out = '';
    while (i < text.length) {
      const c = text[i];
      if (c !== ESC) {
        if (c >= ESC && c <= US) return out;
        out += c;
        i += 1;
        continue;
      }
      const escaped = String.fromCharCode((text.charCodeAt(i + 1) || 0) - 0x40);
      if (escaped < ESC || escaped > US) return null;
      out += escaped;
      i += 2;
    }
    return out;
  };
  if (depth > MAX_DEPTH || !take(GS)) return null;
  const code = run(/[A-Za-z0-9._]/);
  if (!code || !take(RS)) return null;
  const english = plain();
  if (english === null) return null;
  const values = Object.create(null);
  while (take(US)) {
    const name = run(/[A-Za-z0-9_]/);
    const kind = text[i];
    i += 1;
    if (!name) return null;
    if (kind === '=') {
      const value = plain();
      if (value === null) return null;
      values[name] = { text: value };
    } else if (kind === '#') {
      const digits = run(/[-0-9]/);
      if (!/^-?[0-9]+$/.test(digits)) return null;
      values[name] = { number: digits };
    } else if (kind === ':') {
      const nested = readReason(text, i, depth + 1);
      if (!nested) return null;
      values[name] = { reason: nested.reason };
      i = nested.end;
    } else if (kind === '!') {
      const errno = run(/[A-Za-z0-9_]/);
      if (!errno || !take(RS)) return null;
      const value = plain();
      if (value === null) return null;
      values[name] = { errno, text: value };
    } else {
      return null;
    }
  }
  if (!take(FS)) return null;
  return { reason: { code, english, values }, end: i };
}

// The parts of text: strings, and reasons ({ code, english, values })
// where the program put them.
export function parseReasons(text) {
  const parts = [];
  const source = typeof text === 'string' ? text : '';
  let plainFrom = 0;
  let at = source.indexOf(GS);
  while (at >= 0) {
    const found = readReason(source, at);
    if (found) {
      if (at > plainFrom) parts.push(source.slice(plainFrom, at));
      parts.push(found.reason);
      plainFrom = found.end;
      at = source.indexOf(GS, found.end);
    } else {
      at = source.indexOf(GS, at + 1);
    }
  }
  if (plainFrom < source.length) parts.push(source.slice(plainFrom));
  return parts.map((part) => (typeof part === 'string' ? part.replace(RESERVED, '') : part));
}

// One value in the current language.
function sayValue(value) {
  if (!value) return '';
  if (value.reason) return sayReason(value.reason);
  if (value.number) return formatNumber(BigInt(value.number));
  if (value.errno) return hasText(`errno.${value.errno}`) ? t(`errno.${value.errno}`) : value.text.replace(RESERVED, '');
  return value.text.replace(RESERVED, '');
}

// One reason in the current language: the table's words for its code, or
// the English it came with (the encoding's characters dropped); its values
// put in once, never read again.
function sayReason(reason) {
  const key = `why.${reason.code}`;
  const template = hasText(key) ? t(key) : reason.english.replace(RESERVED, '');
  return template.replace(/\{(\w+)\}/g, (whole, name) => (name in reason.values ? sayValue(reason.values[name]) : whole));
}

// text with every reason of the program in it said in the current language.
export function sayReasons(text) {
  return parseReasons(text).map((part) => (typeof part === 'string' ? part : sayReason(part))).join('');
}

// A reason of the program, as a clause that ends the sentence, said in the
// language of the moment it is shown (words() of text.js): a message that
// holds it can be said again in another language.
class ProgramReason {
  constructor(text) {
    this.text = text;
  }

  toString() {
    return `${sayReasons(this.text)}${t('why.end')}`;
  }

  toJSON() {
    return { programReason: this.text };
  }
}

function programReason(text) {
  return typeof text === 'string' && text ? new ProgramReason(text) : '';
}

// The code of the reason the program gave first in text ("extract.noFrameDrawn"),
// '' when it gave none.
export function reasonCode(text) {
  return parseReasons(text).find((part) => typeof part !== 'string')?.code ?? '';
}

// result: what tasks.runWorker answers. operation: the worker's operation
// name ("ExtractSubFiles", "ReplaceSubFile", ...).
export function workerReason(operation, result) {
  if (result.refused) return result.missing ? words('reason.unavailable') : words('reason.refusedWorker');
  if (result.cancelled) return words('reason.cancelled');
  const given = programReason(result.reason);
  if (given) return given;
  const key = `reason.${operation}.${result.code}`;
  return hasText(key) ? words(key) : words('reason.code', { code: String(result.code) });
}

// Why an immediate function answered no: the program's reason for it (to
// be asked before any other call of the program), else that it is missing
// or refused.
export function callReason(result) {
  if (result === undefined) return words('reason.unavailable');
  return refusal();
}

// Why the immediate function name, whose no is undefined ("OpenPaletteFile"),
// answered it: as callReason, missing only when the program lacks it.
export function undefinedReason(name) {
  return has(name) ? refusal() : words('reason.unavailable');
}

function refusal() {
  return programReason(call('lastReason')) || words('reason.refused');
}

// A message kept as JSON (a page reloaded for another language keeps what
// it showed) made whole again; plain text stays as it is.
export function reviveMessage(kept) {
  if (!kept || typeof kept !== 'object') return typeof kept === 'string' ? kept : '';
  if (typeof kept.programReason === 'string') return new ProgramReason(kept.programReason);
  if (Array.isArray(kept.lines)) return lines(kept.lines.map(reviveMessage));
  if (Array.isArray(kept.list)) return list(kept.list.map(reviveMessage));
  if (typeof kept.words !== 'string') return '';
  const params = {};
  for (const [name, value] of Object.entries(kept.params || {})) params[name] = reviveMessage(value) || value;
  return typeof kept.count === 'number' ? wordsN(kept.words, kept.count, params) : words(kept.words, params);
}
