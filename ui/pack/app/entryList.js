// The entry list of the current archive: filter as you type, sort by name,
// type or size, select with the mouse and the keyboard. Only the rows in
// sight are in the page (VirtualList), so thousands of entries stay smooth.

import { h, fill, setText, toggleClass } from './dom.js';
import { emit, on } from './events.js';
import { icon } from './icons.js';
import { openMenu } from './menus.js';
import { menuItem, runCommand } from './commands.js';
import { state } from './archives.js';
import { formatSize, typeLabel, viewOf } from './listing.js';
import { VirtualList } from './virtualList.js';
import { confirmLeave, hasUnapplied } from './unapplied.js';
import { t } from './text.js';

const ROW_HEIGHT = 28;
const KIND_ICONS = { img: 'image', wav: 'music', ogg: 'music', vro: 'archive', spk: 'package', other: 'file' };

// The entries as shown: the current archive's, filtered and sorted.
export const shown = { archive: null, items: [], key: '' };

export function shownItems() {
  const archive = state.current;
  if (!archive) return [];
  const { query, sort, descending } = archive.view;
  const key = `${archive.generation}|${query}|${sort}|${descending}`;
  if (shown.archive !== archive || shown.key !== key) {
    shown.archive = archive;
    shown.key = key;
    shown.items = viewOf(archive.entries, query, sort, descending);
  }
  return shown.items;
}

export function mountEntryList(root) {
  let anchor = -1;
  const search = h('input.field', {
    type: 'search',
    placeholder: t('entries.filter'),
    spellcheck: false,
    attrs: { 'aria-label': t('entries.filter') },
  });
  const clear = h('button.icon-button.clear.hidden', { type: 'button', title: t('entries.clearFilter') }, icon('close', 14));
  const count = h('span.count');
  const sortButtons = {
    name: h('button', { type: 'button' }),
    type: h('button', { type: 'button' }),
    size: h('button.right', { type: 'button' }),
  };
  const columns = h('div.columns', null, sortButtons.name, sortButtons.type, sortButtons.size);
  const list = new VirtualList({
    className: 'entry-list',
    rowHeight: ROW_HEIGHT,
    createRow: () => h('div.entry-row', null, h('span.glyph'), h('span.name', null, h('span.folder'), h('span.base')),
      h('span.type'), h('span.size')),
    renderRow: (row, position) => renderRow(row, shownItems()[position]),
  });
  list.element.setAttribute('role', 'listbox');
  list.element.setAttribute('aria-multiselectable', 'true');
  const emptyNote = h('div.empty.hidden');
  const body = h('div', { style: { display: 'contents' } },
    h('div.filterbar', null, h('div.search', null, icon('search'), search, clear), count), columns, list.element, emptyNote);
  fill(root, body);

  function renderRow(row, entry) {
    if (!entry) return;
    const archive = state.current;
    const view = archive.view;
    const [glyph, name, type, size] = row.children;
    // An entry that cannot be read shows a warning in place of its kind,
    // which says why to the pointer and to a screen reader.
    const why = archive.unreadable(entry);
    const glyphName = why ? 'alert' : KIND_ICONS[entry.kind] || 'file';
    if (row.dataset.kind !== entry.kind || row.dataset.glyph !== glyphName) {
      row.dataset.kind = entry.kind;
      row.dataset.glyph = glyphName;
      row.className = `entry-row row kind-${entry.kind}`;
      glyph.replaceChildren(icon(glyphName));
    }
    toggleClass(row, 'unreadable', Boolean(why));
    const said = why ? t('entries.unreadable', { reason: why }) : '';
    if (glyph.title !== said) {
      glyph.title = said;
      if (said) glyph.setAttribute('aria-label', said);
      else glyph.removeAttribute('aria-label');
      glyph.setAttribute('role', said ? 'img' : 'presentation');
    }
    toggleClass(row, 'selected', view.selected.has(entry.index));
    toggleClass(row, 'current', view.current === entry.index);
    row.setAttribute('aria-selected', view.selected.has(entry.index) ? 'true' : 'false');
    // The folder is cut at its start when space is short (direction rtl);
    // the mark keeps its last '/' at its end.
    setText(name.children[0], entry.folder ? `${entry.folder}\u200e` : '');
    setText(name.children[1], entry.name);
    row.title = entry.path;
    type.replaceChildren(entry.password ? icon('lock', 13) : '', typeLabel(entry));
    type.firstChild?.classList?.add('lock');
    setText(size, formatSize(entry.size));
  }

  function showSort() {
    const view = state.current?.view;
    const labels = { name: t('entries.name'), type: t('entries.type'), size: t('entries.size') };
    for (const [key, button] of Object.entries(sortButtons)) {
      const sorted = view && view.sort === key;
      button.className = `${key === 'size' ? 'right ' : ''}${sorted ? 'sorted' : ''}`;
      button.replaceChildren(labels[key], sorted ? icon(view.descending ? 'arrowDown' : 'arrowUp') : '');
      button.title = t('entries.sortBy', { column: labels[key] });
    }
  }

  function showAll() {
    const archive = state.current;
    root.classList.toggle('hidden-list', !archive);
    if (!archive) {
      list.setCount(0);
      return;
    }
    if (search.value !== archive.view.query) search.value = archive.view.query;
    clear.classList.toggle('hidden', !archive.view.query);
    const items = shownItems();
    list.setCount(items.length);
    setText(count, archive.view.query
      ? t('entries.countFiltered', { shown: items.length, total: archive.entries.length })
      : t('entries.count', { total: archive.entries.length }));
    emptyNote.classList.toggle('hidden', items.length > 0);
    list.element.classList.toggle('hidden', items.length === 0);
    fill(emptyNote, h('div.big-icon', null, icon(archive.view.query ? 'search' : 'archive')),
      h('div.title', { text: archive.view.query ? t('entries.noMatch') : t('entries.none') }),
      archive.view.query ? h('div.hint', { text: t('entries.noMatchHint', { query: archive.view.query }) }) : null);
    showSort();
  }

  function positionOf(entryIndex) {
    return shownItems().findIndex((entry) => entry.index === entryIndex);
  }

  // Selects the row at position; toggle adds or removes it, range extends
  // from the anchor.
  function selectAt(position, how = {}) {
    const { toggle = false, range = false } = how;
    const archive = state.current;
    const items = shownItems();
    const entry = items[position];
    if (!archive || !entry) return;
    const view = archive.view;
    // Another entry in view leaves changes not applied yet: asked first.
    if (entry.index !== view.current && hasUnapplied()) {
      confirmLeave().then((go) => go && selectAt(position, how));
      return;
    }
    if (range && anchor >= 0) {
      const [from, to] = anchor < position ? [anchor, position] : [position, anchor];
      if (!toggle) view.selected.clear();
      for (let i = from; i <= to; i++) view.selected.add(items[i].index);
    } else if (toggle) {
      if (view.selected.has(entry.index)) view.selected.delete(entry.index);
      else view.selected.add(entry.index);
      anchor = position;
    } else {
      view.selected = new Set([entry.index]);
      anchor = position;
    }
    view.current = entry.index;
    list.reveal(position);
    list.refresh();
    emit('selection');
  }

  list.element.addEventListener('mousedown', (event) => {
    const position = list.indexOf(event);
    if (position < 0) return;
    if (event.button === 2) {
      const entry = shownItems()[position];
      if (!state.current.view.selected.has(entry.index)) selectAt(position);
      return;
    }
    selectAt(position, { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey });
  });
  list.element.addEventListener('dblclick', (event) => {
    if (list.indexOf(event) >= 0) runCommand('openEntry');
  });
  list.element.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    if (list.indexOf(event) < 0) return;
    openMenu({ x: event.clientX, y: event.clientY }, entryMenu());
  });
  list.element.addEventListener('keydown', (event) => {
    const archive = state.current;
    if (!archive) return;
    const items = shownItems();
    const current = positionOf(archive.view.current);
    const page = list.rowsInView() - 1;
    const moves = {
      ArrowDown: current + 1,
      ArrowUp: current - 1,
      PageDown: current + page,
      PageUp: current - page,
      Home: 0,
      End: items.length - 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      const target = Math.max(0, Math.min(items.length - 1, current < 0 ? 0 : moves[event.key]));
      selectAt(target, { range: event.shiftKey });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      runCommand('openEntry');
    } else if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      archive.view.selected = new Set(items.map((entry) => entry.index));
      list.refresh();
      emit('selection');
    } else if (event.key === 'Escape' && archive.view.selected.size > 1) {
      selectAt(Math.max(0, current));
    }
  });

  let filterTimer = 0;
  search.addEventListener('input', () => {
    clearTimeout(filterTimer);
    filterTimer = setTimeout(() => applyFilter(search.value), 60);
  });
  search.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && search.value) {
      event.stopPropagation();
      search.value = '';
      applyFilter('');
    } else if (event.key === 'ArrowDown' || event.key === 'Enter') {
      event.preventDefault();
      list.element.focus();
      if (positionOf(state.current?.view.current ?? -1) < 0) selectAt(0);
    }
  });
  clear.addEventListener('click', () => {
    search.value = '';
    applyFilter('');
    search.focus();
  });

  function applyFilter(query) {
    const archive = state.current;
    if (!archive) return;
    archive.view.query = query;
    list.element.scrollTop = 0;
    anchor = -1;
    showAll();
  }

  for (const [key, button] of Object.entries(sortButtons)) {
    button.addEventListener('click', () => {
      const view = state.current?.view;
      if (!view) return;
      // name/type/size: ascending, then descending, then the archive's order.
      if (view.sort !== key) {
        view.sort = key;
        view.descending = false;
      } else if (!view.descending) {
        view.descending = true;
      } else {
        view.sort = 'index';
        view.descending = false;
      }
      anchor = -1;
      showAll();
      const position = positionOf(view.current);
      if (position >= 0) list.reveal(position);
    });
  }

  let shownArchive = null;
  on('archive', () => {
    if (shownArchive && shownArchive !== state.current) shownArchive.view.scroll = list.element.scrollTop;
    shownArchive = state.current;
    anchor = -1;
    showAll();
    list.element.scrollTop = state.current ? state.current.view.scroll : 0;
    list.update();
    // Keys go to the list of what was just shown, unless the user is elsewhere.
    if (state.current && (document.activeElement === document.body || !document.activeElement)) list.element.focus();
  });
  on('selection', () => list.refresh());

  return {
    focusFilter() {
      search.focus();
      search.select();
    },
    focusList() {
      list.element.focus();
    },
    selectAt,
    selectAll() {
      const archive = state.current;
      if (!archive) return;
      archive.view.selected = new Set(shownItems().map((entry) => entry.index));
      list.refresh();
      emit('selection');
    },
    reveal(entryIndex) {
      const position = positionOf(entryIndex);
      if (position >= 0) list.reveal(position);
    },
  };
}

function entryMenu() {
  return [
    menuItem('openEntry'),
    menuItem('playSound'),
    'line',
    menuItem('extractEntries'),
    menuItem('extractFrames'),
    menuItem('extractGif'),
    'line',
    menuItem('rename'),
    menuItem('replace'),
    menuItem('importPng'),
    menuItem('delete'),
  ];
}
