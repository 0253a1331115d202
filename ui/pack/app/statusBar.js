// The status bar: the last message, the counts of the current archive, and
// the running task with its progress and a cancel button.

import { h, fill, setText } from './dom.js';
import { on } from './events.js';
import { openMenu } from './menus.js';
import { state } from './archives.js';
import { showArchiveStatus, status } from './status.js';
import { tasks } from './tasks.js';
import { t, tn } from './text.js';

export function mountStatusBar(root) {
  const messageText = h('span');
  const message = h('div.message', null, messageText);
  const facts = h('div.facts');
  const label = h('span.label');
  const bar = h('div');
  const progress = h('div.progress', null, bar);
  const count = h('button.button.small.ghost', { title: t('tasks.all') });
  const cancel = h('button.button.small', { text: t('button.cancel') });
  const task = h('div.task.hidden', null, label, progress, count, cancel);
  fill(root, message, facts, task);

  on('status', () => {
    setText(messageText, status.text);
    message.title = status.text;
    message.className = `message${status.tone ? ` ${status.tone}` : ''}`;
  });
  // Each archive brings its own message back.
  on('archive', () => showArchiveStatus(state.current));

  const showFacts = () => {
    const archive = state.current;
    if (!archive) {
      setText(facts, tn('status.archives', state.archives.length));
      return;
    }
    const selected = archive.view.selected.size;
    setText(facts, selected > 1
      ? t('status.selectedOf', { selected, total: archive.entries.length })
      : tn('status.entries', archive.entries.length));
  };
  for (const topic of ['archives', 'archive', 'selection']) on(topic, showFacts);
  showFacts();

  on('tasks', () => {
    task.classList.toggle('hidden', tasks.length === 0);
    if (!tasks.length) return;
    const shown = tasks[tasks.length - 1];
    const detail = shown.detail ? ` — ${shown.detail}` : '';
    setText(label, shown.cancelled ? t('tasks.cancelling', { label: shown.label }) : shown.label + detail);
    label.title = shown.label + detail;
    const known = shown.total > 0;
    progress.classList.toggle('indeterminate', !known);
    bar.style.width = known ? `${Math.min(100, (100 * shown.done) / shown.total)}%` : '';
    setText(count, tasks.length > 1 ? `+${tasks.length - 1}` : '');
    count.classList.toggle('hidden', tasks.length < 2);
    cancel.disabled = !shown.cancel || shown.cancelled;
    cancel.onclick = () => shown.cancel && shown.cancel();
  });
  count.addEventListener('click', () => openMenu(count, tasks.map((item) => ({
    label: item.total ? `${item.label} (${item.done}/${item.total})` : item.label,
    icon: 'tasks',
    disabled: !item.cancel || item.cancelled,
    keys: item.cancel ? t('button.cancel') : '',
    run: () => item.cancel(),
  }))));
}
