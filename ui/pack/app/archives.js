// The open archives: opening and closing them through the program, their
// entries, frames and palettes as read from it, and what the user had
// chosen in each (filter, order, selection).

import { call } from './native.js';
import { emit } from './events.js';
import { ENTRY_TEMPLATE, FRAME_TEMPLATE, parseEntries, parseFrames, splitPath } from './listing.js';
import { callReason, sayReasons } from './reasons.js';
import { rememberFile } from './settings.js';
import { t, words, wordsN } from './text.js';

export const state = { archives: [], current: null };

// Each read of an archive's entries, and each edit of an entry, takes the
// next number of one count for the whole page. The picture addresses carry
// it: the browser reuses a picture it has shown for the same address, so
// after any change (also after closing an edited archive and opening it
// again) every address is one it has never shown.
let generations = 0;

// An entry is handed to the program by its position in the index (U+0007
// and the number), so that no name, whatever it holds, is misread.
export const entryRef = (entry) => `\u0007${entry.index}`;

export class Archive {
  constructor(key, lone) {
    this.key = key;
    this.lone = lone;
    this.name = splitPath(key).name || key;
    this.entries = [];
    this.generation = 0;
    this.busy = 0;
    this.view = { query: '', sort: 'index', descending: false, selected: new Set(), current: -1, scroll: 0 };
    this.frameCache = new Map();
    this.paletteCache = new Map();
  }

  // Reads the entry list again (after an edit, the indexes may have moved:
  // the selection follows the entries by path).
  reload() {
    const text = call('zanka_FormatSubFilesList', this.key, ENTRY_TEMPLATE);
    if (typeof text !== 'string') return false;
    const before = this.entries;
    const selectedPaths = new Set([...this.view.selected].map((i) => before[i]?.path));
    const currentPath = before[this.view.current]?.path;
    this.entries = parseEntries(text);
    this.size = Math.max(0, call('getFileSize', this.key) >>> 0);
    this.generation = ++generations;
    this.frameCache.clear();
    this.paletteCache.clear();
    if (before.length) {
      this.view.selected = new Set(this.entries.filter((e) => selectedPaths.has(e.path)).map((e) => e.index));
      const current = this.entries.find((e) => e.path === currentPath);
      this.view.current = current ? current.index : -1;
    }
    return true;
  }

  // The frames of a sprite entry; null when they cannot be read
  // (whyNoFrames says why).
  frames(entry) {
    return this.frameListing(entry).frames;
  }

  frameListing(entry) {
    if (!this.frameCache.has(entry.index)) {
      const text = call('zanka_FormatImgNodesList', this.key, entryRef(entry), FRAME_TEMPLATE);
      // The program's reason is asked for at once, before any other call.
      this.frameCache.set(entry.index, typeof text === 'string' ? { frames: parseFrames(text), why: '' }
        : { frames: null, why: text === undefined ? '' : call('lastReason') || '' });
    }
    return this.frameCache.get(entry.index);
  }

  // Why the frames of a sprite entry cannot be read, in the current
  // language: its data past the end of the file, else the program's
  // reason, else what the listing shows of it.
  whyNoFrames(entry) {
    const given = sayReasons(this.frameListing(entry).why);
    return this.whyNoBytes(entry) || (given ? `${given}${t('why.end')}` : this.unreadable(entry));
  }

  // The palettes of a sprite entry: arrays of 0xAARRGGBB colours, every one
  // of them (an empty first palette hides the others from "IMGPALETTE").
  palettes(entry) {
    if (!this.paletteCache.has(entry.index)) {
      const value = call('zanka_GetSubFileInfo', this.key, entryRef(entry), 'IMGPALETTES');
      this.paletteCache.set(entry.index, Array.isArray(value) ? value.map((p) => (Array.isArray(p) ? p : [])) : []);
    }
    return this.paletteCache.get(entry.index);
  }

  info(entry, key) {
    return call('zanka_GetSubFileInfo', this.key, entryRef(entry), key);
  }

  // After an edit of one entry's frames or palettes: the program's rendered
  // pictures and the lists read of the entry are gone, and the pictures get
  // new addresses.
  forget(entry) {
    call('clearSchemeCaches');
    this.frameCache.delete(entry.index);
    this.paletteCache.delete(entry.index);
    this.generation = ++generations;
  }

  // The entries whose data lies, wholly or in part, past the end of the
  // archive's file (a file cut short): the program cannot read them.
  outsideEntries() {
    return this.entries.filter((entry) => this.pastEnd(entry));
  }

  pastEnd(entry) {
    return !this.lone && entry.size > 0 && entry.offset + entry.size > this.size;
  }

  // Why the entry's bytes cannot be read, as its listing shows it, in the
  // current language ('' when it does not show it): its data lies past the
  // end of the file.
  whyNoBytes(entry) {
    if (!this.pastEnd(entry)) return '';
    return t('entry.pastEnd', { first: entry.offset, end: entry.offset + entry.size, size: this.size });
  }

  // Why the entry cannot be read as what it is, as its listing shows it
  // ('' when it does not show it): its bytes cannot be read, or its name
  // says sprite and its bytes are none.
  unreadable(entry) {
    const noSprite = entry.kind === 'img' && !entry.version;
    return this.whyNoBytes(entry) || (noSprite ? t(entry.size ? 'entry.notSprite' : 'entry.emptySprite') : '');
  }

  currentEntry() {
    return this.entries[this.view.current] || null;
  }

  selectedEntries() {
    const list = [...this.view.selected].map((i) => this.entries[i]).filter(Boolean);
    if (!list.length && this.currentEntry()) list.push(this.currentEntry());
    return list.sort((a, b) => a.index - b.index);
  }
}

export function findOpen(path) {
  return state.archives.find((archive) => archive.key === path) ||
      state.archives.find((archive) => archive.key.toLowerCase() === path.toLowerCase()) || null;
}

export function setCurrent(archive, always = false) {
  if (state.current === archive && !always) return;
  state.current = archive;
  emit('archive');
  emit('selection');
}

// Opens each path (or brings an open one forward). Answers the messages of
// the paths that could not be opened ({ text, archive: null }), and of those
// opened with entries that cannot be read ({ text, archive }).
export function openPaths(paths) {
  const failures = [];
  let last = null;
  for (const path of paths) {
    if (!path) continue;
    const open = findOpen(path);
    if (open) {
      last = open;
      continue;
    }
    const result = call('zanka_ParseFile', path);
    if (result !== 1 && result !== 2) {
      const text = result === undefined ? words('open.unavailable', { path })
        : words('open.failed', { name: splitPath(path).name || path, reason: callReason(result) });
      failures.push({ text, archive: null });
      continue;
    }
    const archive = new Archive(path, result === 2);
    // A sprite file holds one entry: it is shown at once.
    if (archive.lone) archive.view = { ...archive.view, selected: new Set([0]), current: 0 };
    if (!archive.reload()) {
      call('zanka_CloseFile', path);
      failures.push({ text: words('open.unlisted', { path }), archive: null });
      continue;
    }
    state.archives.push(archive);
    rememberFile(path);
    last = archive;
    const outside = archive.outsideEntries().length;
    if (outside) {
      // "n of its total entries" counts two things: when they are all, it
      // says so, counted by the one number.
      const total = archive.entries.length;
      const facts = { name: archive.name, total, size: archive.size };
      const text = outside === total ? wordsN('open.outsideAll', total, facts) : wordsN('open.outside', outside, facts);
      failures.push({ text, archive });
    }
  }
  emit('archives');
  if (last) setCurrent(last);
  return failures;
}

// Closes an archive; an archive that a running task holds stays open.
export function closeArchive(archive) {
  if (archive.busy) return words('close.busy', { name: archive.name });
  call('zanka_CloseFile', archive.key);
  const at = state.archives.indexOf(archive);
  state.archives.splice(at, 1);
  emit('archives');
  if (state.current === archive) setCurrent(state.archives[Math.min(at, state.archives.length - 1)] || null, true);
  return '';
}

// Reads the current archive's entries again and tells the views.
export function refresh(archive) {
  const ok = archive.reload();
  emit('archives');
  if (archive === state.current) {
    emit('archive');
    emit('selection');
  }
  return ok;
}
