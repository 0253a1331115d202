// Long work runs on the program's workers: the page starts it with a
// callback and stays free while the worker reports. This module keeps the
// running tasks for the status bar (label, progress, cancel) and marks the
// archives they hold as busy, so that the page does not make calls that
// would wait for those archives.

import { emit } from './events.js';
import { call, startWorker, WorkerRefused } from './native.js';
import { askQuestion } from './questions.js';

export const tasks = [];

const LONG_TASK_MS = 4000;
// A worker reports every item it reaches, often thousands a second: a
// report only updates the task's record, and the status bar shows the
// records at most this often.
const REDRAW_MS = 200;
let redrawTimer = null;

function redrawSoon() {
  if (redrawTimer) return;
  redrawTimer = setTimeout(() => {
    redrawTimer = null;
    emit('tasks');
  }, REDRAW_MS);
}

export function busyArchives() {
  return new Set(tasks.flatMap((task) => task.archives));
}

// Adds a task to the status bar; answers its record, which the caller
// updates (done and total items, detail; received and length: the bytes of
// the item under way, where they are counted) and ends with end().
export function track({ label, archives = [], cancel = null }) {
  const entry = {
    label,
    archives,
    detail: '',
    done: 0,
    total: 0,
    received: 0,
    length: 0,
    cancelled: false,
    started: Date.now(),
    cancel: cancel ? () => {
      entry.cancelled = true;
      cancel();
      emit('tasks');
    } : null,
    // Progress: shown at the status bar's next redraw.
    update(fields) {
      Object.assign(entry, fields);
      redrawSoon();
    },
    end() {
      const at = tasks.indexOf(entry);
      if (at < 0) return;
      tasks.splice(at, 1);
      for (const archive of archives) archive.busy--;
      if (Date.now() - entry.started > LONG_TASK_MS && !document.hasFocus()) call('flashWindow');
      emit('tasks');
      emit('archives');
    },
  };
  for (const archive of archives) archive.busy++;
  tasks.push(entry);
  emit('tasks');
  emit('archives');
  return entry;
}

// Cancels every running task as its cancel button does; a task ends once
// its work has stopped.
export function cancelAll() {
  for (const task of [...tasks]) {
    if (task.cancel && !task.cancelled) task.cancel();
  }
}

// Runs a worker function (args hold CALLBACK where its callback goes).
//   label      what the status bar says
//   archives   the open archives the worker holds
//   detail(r)  the status bar's text for a progress report (default: target)
//   progress(r) optional: the answer to a progress report (default: go
//              on unattended, see native.js)
//   question(r) optional: the answer to a question (default: ask the user)
//   handle     optional: an object that gets cancel() of the task
// Answers { code, reason, extras, cancelled } once the worker has ended
// (reason: the program's reason for a failure; extras: the values its final
// report carries after the reason), or { refused, missing } when the
// program would not start it.
export async function runWorker({ name, args, label, archives = [], detail, progress, question, handle }) {
  let worker = null;
  const entry = track({ label, archives, cancel: () => worker && worker.cancel() });
  if (handle) handle.cancel = entry.cancel;
  worker = startWorker(name, args, {
    progress(report) {
      entry.update({ done: report.done >>> 0, total: report.total >>> 0, detail: detail ? detail(report) : report.target });
      return progress ? progress(report) : undefined;
    },
    question(report) {
      return question ? question(report) : askQuestion(report);
    },
  });
  try {
    const { code, reason, extras } = await worker.promise;
    return { code, reason, extras, cancelled: entry.cancelled };
  } catch (error) {
    if (!(error instanceof WorkerRefused)) throw error;
    return { refused: true, missing: error.missing };
  } finally {
    entry.end();
  }
}
