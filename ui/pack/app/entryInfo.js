// The facts of an entry as the program reports them, and a look at its
// first bytes: as text when they read as text, else as a hex dump.

import { h, fill } from './dom.js';
import { formatSize } from './listing.js';
import { entryUrl, generationItem } from './frameUrl.js';
import { formatNumber, t } from './text.js';

const PREVIEW_LIMIT = 4 * 1024 * 1024;
const SHOWN_BYTES = 4096;
const FORMATS = { img: 'formats.img', wav: 'formats.wav', ogg: 'formats.ogg', vro: 'formats.vro', spk: 'formats.spk' };

// A path that a narrow column breaks after a '/' rather than inside a name.
function breakable(path) {
  return path.split(/(?<=\/)/).flatMap((part, i) => (i ? [h('wbr'), part] : [part]));
}

export function entryInfo({ archive, entry }) {
  const rows = [];
  // Numbers are written as the entry list writes them (1,234), all alike.
  const add = (label, value) => {
    if (value === undefined || value === null || value === '') return;
    const text = typeof value === 'string' ? breakable(value) : formatNumber(value);
    rows.push(h('tr', null, h('td', { text: label }), h('td.selectable', null, text)));
  };
  // While a worker holds the archive, a call would wait for it and hold
  // the page: only what the entry list says is shown then.
  const ask = (key) => (archive.busy ? undefined : archive.info(entry, key));
  const format = ask('FILEFMT');
  add(t('info.name'), entry.name);
  add(t('info.fullPath'), entry.path);
  add(t('info.index'), entry.index + 1);
  if (!archive.busy) add(t('info.format'), format ? t(FORMATS[format] || 'formats.other', { format }) : t('formats.data'));
  add(t('info.size'), `${formatNumber(entry.size)} ${t('info.bytes')} (${formatSize(entry.size)})`);
  add(t('info.offset'), entry.offset);
  add(t('info.indexOffset'), ask('INDEXOFFSET'));
  if (entry.version) {
    add(t('info.version'), entry.version);
    add(t('info.frames'), ask('NODESCOUNT'));
    if (!archive.busy) add(t('info.palettes'), archive.palettes(entry).length);
  }
  add(t('info.shared'), entry.shared ? t('info.yes') : t('info.no'));
  add(t('info.password'), entry.password ? ask('PASSWORD') : t('info.no'));

  const preview = h('div');
  const element = h('div.info', null, h('table', null, h('tbody', null, rows)), h('h4', { text: t('info.content') }), preview);
  showBytes(archive, entry, preview);
  return { element, dispose() {} };
}

function showBytes(archive, entry, into) {
  if (entry.password) {
    fill(into, h('p.muted', { text: t('info.locked') }));
    return;
  }
  if (entry.size === 0) {
    fill(into, h('p.muted', { text: t('info.empty') }));
    return;
  }
  if (entry.size > PREVIEW_LIMIT || archive.busy) {
    fill(into, h('p.muted', { text: archive.busy ? t('info.busy') : t('info.tooLarge') }));
    return;
  }
  fill(into, h('p.muted', { text: t('info.reading') }));
  // The browser's fetch() does not take the program's scheme; XMLHttpRequest does.
  const request = new XMLHttpRequest();
  request.open('GET', `${entryUrl(archive.key, entry.index)}?${generationItem(archive.generation)}`);
  request.responseType = 'arraybuffer';
  request.onload = () => {
    const bytes = new Uint8Array(request.response || new ArrayBuffer(0)).subarray(0, SHOWN_BYTES);
    const text = readableText(bytes);
    const view = text !== null ? h('pre.textview', { text }) : hexView(bytes);
    fill(into, view, entry.size > SHOWN_BYTES ? h('p.muted', { text: t('info.firstBytes', { count: SHOWN_BYTES }) }) : null);
  };
  request.onerror = () => {
    const why = archive.whyNoBytes(entry);
    fill(into, h('p.muted', { text: t('info.unreadable') }), why ? h('p.muted.selectable', { text: why }) : null);
  };
  request.send();
}

// The bytes as text when they are UTF-8 or the legacy code page without
// control characters; null otherwise.
export function readableText(bytes) {
  for (const encoding of ['utf-8', 'gbk']) {
    let text;
    try {
      text = new TextDecoder(encoding, { fatal: true }).decode(bytes);
    } catch (error) {
      // A character cut at the end of the shown bytes is not a reason to give up.
      try {
        text = new TextDecoder(encoding, { fatal: true }).decode(bytes.subarray(0, Math.max(0, bytes.length - 3)));
      } catch (again) {
        continue;
      }
    }
    if (!/[\x00-\x08\x0e-\x1f\x7f]/.test(text)) return text;
  }
  return null;
}

// A hex dump of as many bytes a line (16, 8 or 4) as the pane's width
// shows whole, chosen again when the width changes.
function hexView(bytes) {
  const view = h('pre.hexdump');
  let width = -1;
  const layout = () => {
    if (view.clientWidth === width) return;
    width = view.clientWidth;
    for (const perLine of [16, 8, 4]) {
      view.textContent = hexDump(bytes, perLine);
      if (view.scrollWidth <= view.clientWidth) break;
    }
  };
  new ResizeObserver(layout).observe(view);
  return view;
}

export function hexDump(bytes, perLine = 16) {
  const lines = [];
  for (let offset = 0; offset < bytes.length; offset += perLine) {
    const row = bytes.subarray(offset, offset + perLine);
    const hex = [...row].map((b) => b.toString(16).padStart(2, '0')).join(' ').padEnd(3 * perLine - 1, ' ');
    const chars = [...row].map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${offset.toString(16).padStart(8, '0')}  ${hex}  ${chars}`);
  }
  return lines.join('\n');
}
