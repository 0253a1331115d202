// Quitting the program (the File menu, Ctrl+Q, the window's close) loses
// nothing without asking, one question at a time: first the changes not
// applied yet (unapplied.js), then, while tasks run in the status bar,
// whether to wait for them (the program quits by itself once they have
// ended, unless the user takes that back meanwhile), to stop them and quit
// once they have stopped, or to stay. A task is stopped as its cancel
// button stops it, so it leaves what a cancel leaves: complete files, never
// a part of one.

import { fill, h, setText } from './dom.js';
import { dialog } from './dialogs.js';
import { on } from './events.js';
import { formatSize } from './listing.js';
import { call } from './native.js';
import { cancelAll, tasks } from './tasks.js';
import { confirmLeave, hasUnapplied } from './unapplied.js';
import { t } from './text.js';

let quitting = null;

// Whether a quit asks the user first: changes wait to be applied, tasks
// run, or a quit is being settled already.
export function quitAsks() {
  return Boolean(quitting) || hasUnapplied() || tasks.length > 0;
}

// Asks what has to be asked, then has the program quit; answers a promise
// of whether it did. A quit asked for while one is being settled is that one.
export function quit() {
  quitting ??= settle().finally(() => {
    quitting = null;
  });
  return quitting;
}

async function settle() {
  if (!(await confirmLeave())) return false;
  while (tasks.length) {
    const choice = await askAboutWork();
    if (!choice || !(await waitForWork(choice === 'stop'))) return false;
    // Changes made while the work ran are asked about as well.
    if (!(await confirmLeave())) return false;
  }
  call('quit');
  return true;
}

// How far a task is: its items, and the bytes of the item under way.
function progressWords(task) {
  const parts = [];
  if (task.total > 1 || (task.total && !task.length)) {
    parts.push(t('quit.items', { done: task.done, total: task.total }));
  }
  if (task.length) {
    parts.push(t('quit.bytes', {
      percent: Math.floor((100 * Math.min(task.received, task.length)) / task.length),
      received: formatSize(task.received),
      length: formatSize(task.length),
    }));
  } else if (task.received) {
    parts.push(t('quit.received', { received: formatSize(task.received) }));
  }
  return parts.join(' · ');
}

// The part of a task done, 0 to 1, or null while it is not known.
function shareOf(task) {
  const part = task.length ? Math.min(1, task.received / task.length) : 0;
  if (task.total) return Math.min(1, (task.done + part) / task.total);
  return task.length ? part : null;
}

function taskRow(task) {
  const what = task.detail ? `${task.label} — ${task.detail}` : task.label;
  const share = shareOf(task);
  return h('div.task-progress', null,
    h('div.line', null,
      h('span.what', { text: task.cancelled ? t('tasks.cancelling', { label: what }) : what, title: what }),
      h('span', { text: progressWords(task) })),
    h(`div.progress${share === null ? '.indeterminate' : ''}`, null,
      h('div', { style: { width: share === null ? '' : `${100 * share}%` } })));
}

// The running tasks, drawn again as they report while the dialog shows;
// ended() is called once none runs any more.
function taskList() {
  const element = h('div.running-tasks');
  let stop = () => {};
  return {
    element,
    watch(ended) {
      const draw = () => {
        fill(element, tasks.map(taskRow));
        if (!tasks.length) ended();
      };
      stop = on('tasks', draw);
      draw();
    },
    stop: () => stop(),
  };
}

// Answers 'wait', 'stop', or null to stay. Work that ends while the
// question shows leaves nothing to wait for.
function askAboutWork() {
  const list = taskList();
  return dialog({
    title: t('quit.title'),
    icon: 'alert',
    tone: 'warn',
    size: 'wide',
    content: [h('p', { text: t('quit.text') }), list.element],
    buttons: [
      { label: t('quit.stay'), value: null },
      { label: t('quit.stop'), value: 'stop' },
      { label: t('quit.wait'), value: 'wait', kind: 'primary' },
    ],
    opened: (close) => list.watch(() => close('wait')),
  }).finally(list.stop);
}

// Shows the tasks until they have ended (true), stopping them first when
// stop is set or the user asks for it meanwhile; false when the user takes
// the quit back.
function waitForWork(stop) {
  const list = taskList();
  const text = h('p', { text: t('quit.waitingText') });
  let heading = null;
  let stopButton = null;
  const stopWork = () => {
    cancelAll();
    setText(heading, t('quit.stoppingTitle'));
    setText(text, t('quit.stoppingText'));
    stopButton.disabled = true;
  };
  return dialog({
    title: t('quit.waitingTitle'),
    icon: 'tasks',
    size: 'wide',
    content: [text, list.element],
    buttons: [
      { label: t('quit.dontQuit'), value: null },
      { label: t('quit.stop'), value: 'stop' },
    ],
    accept: (value) => {
      if (value !== 'stop') return true;
      stopWork();
      return false;
    },
    opened: (close, box) => {
      heading = box.querySelector('header h3');
      stopButton = [...box.querySelectorAll('footer button')].pop();
      if (stop) stopWork();
      list.watch(() => close('ended'));
    },
  }).then((answer) => answer === 'ended').finally(list.stop);
}
