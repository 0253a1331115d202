// The live result list of the tools (list check, unpacking, downloads):
// one row per file with its state, counts per state, and a switch to show
// only the rows that need attention. The path column is as wide as the
// longest path needs (at most half the table), so a note that says why
// gets the room that short paths leave; a longer path or note wraps, and
// its row grows to show the whole text.

import { h, fill, setText } from './dom.js';
import { VirtualList } from './virtualList.js';
import { formatNumber, t, tn } from './text.js';

// The width the path column takes for the rows' paths, in the font of a
// shown path (the one of probe).
function pathColumnWidth(rows, probe) {
  const context = document.createElement('canvas').getContext('2d');
  context.font = getComputedStyle(probe).font;
  let widest = 0;
  for (const row of rows) {
    if (row.width === undefined || row.font !== context.font) {
      row.width = context.measureText(row.path).width;
      row.font = context.font;
    }
    widest = Math.max(widest, row.width);
  }
  return Math.ceil(widest) + 2;
}

// states: { name: { label, tone: 'ok' | 'bad' | 'warn' | '' , problem } }
export function resultsView(states) {
  const rows = [];
  let onlyProblems = false;
  let shown = rows;
  let timer = 0;
  const summary = h('div.summary');
  const toggle = h('input', { type: 'checkbox' });
  const list = new VirtualList({
    rowHeight: 28,
    measured: true,
    createRow: () => h('div.result-row', null, h('span.path'), h('span.state'), h('span.note')),
    renderRow: (row, index) => {
      const item = shown[index];
      if (!item) return;
      const [path, state, note] = row.children;
      setText(path, item.path);
      path.title = item.path;
      const kind = states[item.state] || { label: item.state, tone: '' };
      setText(state, kind.label);
      state.className = `state ${kind.tone}`;
      setText(note, item.note || '');
      note.title = item.note || '';
    },
  });
  toggle.addEventListener('change', () => {
    onlyProblems = toggle.checked;
    update();
  });
  const element = h('div.results', null, summary,
    h('div.table', null, list.element),
    h('label.check', null, toggle, t('results.onlyProblems')));

  function update() {
    clearTimeout(timer);
    timer = 0;
    shown = onlyProblems ? rows.filter((row) => states[row.state]?.problem) : rows;
    list.setCount(shown.length);
    const probe = list.element.querySelector('.result-row .path');
    if (probe) element.style.setProperty('--path-width', `${pathColumnWidth(shown, probe)}px`);
    const counts = new Map();
    for (const row of rows) counts.set(row.state, (counts.get(row.state) || 0) + 1);
    fill(summary, h('span.badge', { text: tn('results.total', rows.length) }),
      [...counts].map(([state, count]) => {
        const kind = states[state] || { label: state, tone: '' };
        return h(`span.badge${kind.tone === 'ok' ? '.ok' : kind.tone === 'bad' ? '.danger' : kind.tone === 'warn' ? '.warn' : ''}`,
          { text: `${kind.label}: ${formatNumber(count)}` });
      }));
  }

  // Redraws at most a few times a second while reports stream in.
  function changed() {
    if (!timer) timer = setTimeout(update, 120);
  }

  return {
    element,
    add(path, state, note = '') {
      const row = { path, state, note };
      rows.push(row);
      changed();
      return row;
    },
    set(row, state, note) {
      if (!row) return;
      row.state = state;
      if (note !== undefined) row.note = note;
      changed();
    },
    rows,
    flush: update,
  };
}
