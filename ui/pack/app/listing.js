// The archive's entries and a sprite's frames as the page keeps them, read
// from the text of the program's two list templates, and the filtering and
// sorting of the entry list. Pure functions: nothing here touches the page.

import { formatNumber } from './text.js';

// One line per entry. The name goes through encodeURI, so no name can break
// the line's fields.
export const ENTRY_TEMPLATE = '$INDEX$\t$FULLPATH(encodeURI)$\t$SIZE$\t$VERSION$\t$MASK$\t$OFFSET$\n';

// The frame template's first line serves ordinary frames, its second links;
// records end with a carriage return, since the program joins the
// expansions with nothing between them.
export const FRAME_TEMPLATE =
  'F\t$INDEX$\t$COLORFMT$\t$COLORBIT$\t$WIDTH$\t$HEIGHT$\t$COORDX$\t$COORDY$\t$FRAMEWIDTH$\t$FRAMEHEIGHT$' +
  '\t$DATASIZE$\t$LINKID$\t$TEXINDEX$\r\nL\t$INDEX$\t$LINKID$\r';

export const MASK_SHARED = 1;
export const MASK_PASSWORD = 2;

const KINDS_BY_EXTENSION = { wav: 'wav', ogg: 'ogg', vro: 'vro', spk: 'spk', img: 'img' };

// A name as it was stored; a name whose bytes are not UTF-8 after the
// program's percent-encoding keeps what can be read.
export function decodeName(encoded) {
  try {
    return decodeURIComponent(encoded);
  } catch (error) {
    const bytes = [];
    for (let i = 0; i < encoded.length; i++) {
      if (encoded[i] === '%' && /^[0-9a-fA-F]{2}$/.test(encoded.slice(i + 1, i + 3))) {
        bytes.push(parseInt(encoded.slice(i + 1, i + 3), 16));
        i += 2;
      } else {
        bytes.push(...new TextEncoder().encode(encoded[i]));
      }
    }
    return new TextDecoder('utf-8').decode(new Uint8Array(bytes));
  }
}

export function splitPath(path) {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  const dot = name.lastIndexOf('.');
  return { folder: path.slice(0, cut + 1), name, ext: dot > 0 ? name.slice(dot + 1).toLowerCase() : '' };
}

// The name a title or a message gives an entry: its name, or its whole
// path where that ends with a separator and so has no name of its own.
export function shownName(entry) {
  return entry.name || entry.path;
}

// For files of which several have the same name (letter case ignored): the
// fewest last folders of each that tell them apart, joined with '/'; '' for
// a name that occurs once.
export function distinguishingFolders(paths) {
  const folders = paths.map((path) => path.split(/[\\/]/).filter(Boolean));
  const names = folders.map((parts) => (parts.pop() || '').toLowerCase());
  return folders.map((mine, i) => {
    const namesakes = folders.filter((other, j) => names[j] === names[i]);
    if (namesakes.length < 2) return '';
    for (let count = 1; count < mine.length; count++) {
      const tail = (parts) => parts.slice(-count).join('/');
      if (namesakes.filter((other) => tail(other) === tail(mine)).length === 1) return tail(mine);
    }
    return mine.join('/');
  });
}

// The entries of a listing made with ENTRY_TEMPLATE, in index order.
export function parseEntries(text) {
  const entries = [];
  if (typeof text !== 'string') return entries;
  for (const line of text.split('\n')) {
    if (!line) continue;
    const [index, encoded, size, version, mask, offset] = line.split('\t');
    const path = decodeName(encoded || '');
    const { folder, name, ext } = splitPath(path);
    const versionNumber = version ? Number(version) : 0;
    const maskNumber = Number(mask) || 0;
    entries.push({
      index: Number(index),
      path,
      folder,
      name,
      ext,
      size: Number(size) || 0,
      offset: Number(offset) || 0,
      version: versionNumber,
      mask: maskNumber,
      password: (maskNumber & MASK_PASSWORD) !== 0,
      shared: (maskNumber & MASK_SHARED) !== 0,
      kind: versionNumber ? 'img' : (KINDS_BY_EXTENSION[ext] || 'other'),
      search: path.toLowerCase(),
    });
  }
  return entries;
}

// The frames of a listing made with FRAME_TEMPLATE. A link carries the
// frame it shows (link) or -1 when it leads nowhere.
export function parseFrames(text) {
  const frames = [];
  if (typeof text !== 'string') return frames;
  for (const record of text.split('\r')) {
    if (!record) continue;
    const fields = record.split('\t');
    if (fields[0] === 'L') {
      frames.push({ index: Number(fields[1]), isLink: true, link: Number(fields[2]) });
      continue;
    }
    const [, index, colorFormat, colorBits, width, height, x, y, frameWidth, frameHeight, dataSize, type, texture] = fields;
    frames.push({
      index: Number(index),
      link: -1,
      isLink: false,
      colorFormat,
      colorBits,
      width: Number(width),
      height: Number(height),
      x: Number(x),
      y: Number(y),
      frameWidth: Number(frameWidth),
      frameHeight: Number(frameHeight),
      dataSize: Number(dataSize),
      type: Number(type),
      texture: Number(texture),
    });
  }
  for (const frame of frames) {
    if (frame.isLink && !(frame.link >= 0 && frame.link < frames.length)) frame.link = -1;
  }
  return frames;
}

// The frame whose picture a frame shows: itself, or the end of its links
// (null for a link that leads nowhere or round in a circle).
export function resolveFrame(frames, index) {
  let frame = frames[index];
  for (let steps = 0; frame && frame.isLink; steps++) {
    if (frame.link < 0 || steps > frames.length) return null;
    frame = frames[frame.link];
  }
  return frame || null;
}

// The words of a filter, each of which must occur in an entry's path
// (letter case ignored). A word may use * for any run of characters.
export function compileFilter(query) {
  const words = String(query || '').toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return null;
  const tests = words.map((word) => {
    if (!word.includes('*') && !word.includes('?')) return (text) => text.includes(word);
    const pattern = word.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
    const regex = new RegExp(pattern);
    return (text) => regex.test(text);
  });
  return (entry) => tests.every((test) => test(entry.search));
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

const COMPARE = {
  index: (a, b) => a.index - b.index,
  name: (a, b) => collator.compare(a.path, b.path) || a.index - b.index,
  size: (a, b) => a.size - b.size || a.index - b.index,
  type: (a, b) => collator.compare(typeLabel(a), typeLabel(b)) || collator.compare(a.path, b.path) || a.index - b.index,
};

export function typeLabel(entry) {
  if (entry.kind === 'img') return `img v${entry.version || '?'}`;
  if (entry.kind !== 'other') return entry.kind;
  return entry.ext;
}

// The entries that pass the filter, in the order asked for.
export function viewOf(entries, query, sortKey = 'index', descending = false) {
  const filter = compileFilter(query);
  const list = filter ? entries.filter(filter) : entries.slice();
  list.sort(COMPARE[sortKey] || COMPARE.index);
  if (descending) list.reverse();
  return list;
}

export function formatSize(bytes) {
  const n = Number(bytes) >>> 0;
  if (n < 1024) return `${formatNumber(n)} B`;
  const units = ['KB', 'MB', 'GB'];
  let value = n / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${formatNumber(value, value >= 100 ? 0 : value >= 10 ? 1 : 2)} ${units[unit]}`;
}

// A list of frame indexes as the program's frame lists write them.
export function frameList(indexes) {
  return [...indexes].sort((a, b) => a - b).join(',');
}
