// The tools: checking a list file against the files beside it, unpacking
// entries out of packed files, and downloading files. Each shows its
// results live, one row per file, and can be cancelled.

import { h, setText } from './dom.js';
import { CALLBACK, call, startDownload, WorkerRefused } from './native.js';
import { command } from './commands.js';
import { dialog, formDialog, pathField } from './dialogs.js';
import { chooseFile, chooseFolder, joinPath } from './files.js';
import { formatSize, splitPath } from './listing.js';
import { sayReasons, workerReason } from './reasons.js';
import { resultsView } from './resultsView.js';
import { keepForSession, sessionValue } from './sessionMemory.js';
import { reportDone, reportError, showStatus } from './status.js';
import { runWorker, track } from './tasks.js';
import { formatNumber, t, tn, words, wordsN } from './text.js';

const Q_OPEN = 0x10000001;
const Q_SIZE = 0x10000002;
const Q_DIGEST = 0x10000003;
const NEXT = 1;

// A dialog that shows a running tool: its progress, its results, and a
// button that cancels while the work runs and closes it afterwards. Once
// the work has ended its title says how it ended.
function toolDialog({ title, iconName, results, cancel }) {
  const bar = h('div');
  const progress = h('div.progress.indeterminate', null, bar);
  const what = h('span.what');
  const count = h('span');
  let running = true;
  let button = null;
  let heading = null;
  const closed = dialog({
    title,
    icon: iconName,
    size: 'huge',
    content: [h('div.task-progress', null, h('div.line', null, what, count), progress), results.element],
    buttons: [{ label: t('button.cancel'), value: 'close', kind: 'primary' }],
    accept: () => {
      if (!running) return true;
      cancel();
      button.disabled = true;
      setText(what, t('tasks.cancellingShort'));
      return false;
    },
    opened: (close, box) => {
      button = box.querySelector('footer button');
      heading = box.querySelector('header h3');
      button.focus();
    },
  });
  return {
    closed,
    // done may hold a part of the item under way: the bar shows it, the
    // count only whole items.
    progress(done, total, text) {
      progress.classList.toggle('indeterminate', !total);
      bar.style.width = total ? `${Math.min(100, (100 * done) / total)}%` : '';
      setText(count, total ? `${formatNumber(Math.floor(done))} / ${formatNumber(total)}` : '');
      setText(what, text);
    },
    finished(text, endTitle) {
      running = false;
      results.flush();
      progress.classList.remove('indeterminate');
      bar.style.width = '100%';
      setText(what, text);
      if (heading) setText(heading, endTitle);
      if (button) {
        button.disabled = false;
        button.textContent = t('button.close');
      }
    },
  };
}

// One record of a list file as the check reports it: "path\nsize\nflag\ndigest type\ndigest".
export function parseListRecord(text) {
  const [path = '', size = '0', flag = '0', digestType = '0', digest = ''] = String(text).split('\n');
  return { path, size: Number(size) >>> 0, flag: Number(flag) >>> 0, digestType: Number(digestType), digest };
}

// A record's path as the user reads it: below the list's folder, with '/'
// between folders (list files write them with '\').
export function listedName(recordPath) {
  return recordPath.replace(/\\/g, '/').replace(/^\/+/, '');
}

// Where a listed file lies: the list file's folder and the record's path.
export function listedPath(listPath, recordPath) {
  return joinPath(splitPath(listPath).folder, listedName(recordPath));
}

const LIST_STATES = () => ({
  listed: { label: t('verify.listed'), tone: '' },
  checking: { label: t('verify.checking'), tone: '' },
  ok: { label: t('verify.ok'), tone: 'ok' },
  missing: { label: t('verify.missing'), tone: 'warn', problem: true },
  unreadable: { label: t('verify.unreadable'), tone: 'bad', problem: true },
  size: { label: t('verify.size'), tone: 'bad', problem: true },
  digest: { label: t('verify.digest'), tone: 'bad', problem: true },
});

async function verifyList() {
  const listPath = chooseFile({ filter: t('filter.lists'), setting: 'listFolder' });
  if (!listPath) return;
  const sizes = h('input', { type: 'checkbox', checked: true });
  const digests = h('input', { type: 'checkbox', checked: true });
  sizes.addEventListener('change', () => { digests.disabled = !sizes.checked; });
  const answer = await formDialog({
    title: t('verify.title'),
    iconName: 'verify',
    content: h('div.form', null,
      h('p', { text: t('verify.text', { path: listPath, folder: splitPath(listPath).folder }) }),
      h('label.check', null, sizes, t('verify.sizes')),
      h('label.check', null, digests, t('verify.digests'))),
    confirmLabel: t('verify.start'),
  });
  if (!answer) return;
  const verify = sizes.checked;
  const options = verify ? `VerifyFile${digests.checked ? ',VerifyStrictMode' : ''}` : '';
  const results = resultsView(LIST_STATES());
  const handle = {};
  const name = splitPath(listPath).name;
  const view = toolDialog({ title: t('verify.running', { name }), iconName: 'verify', results, cancel: () => handle.cancel() });
  let last = null;
  const settle = () => {
    if (last && last.state === 'checking') results.set(last, 'ok');
  };
  const canCheckPresence = call('pathExisted', '/') !== undefined;
  const result = await runWorker({
    name: 'zanka_EnumListFile',
    args: [listPath, options, CALLBACK],
    handle,
    label: t('verify.running', { name }),
    detail: (report) => listedName(parseListRecord(report.subject).path),
    progress(report) {
      settle();
      const record = parseListRecord(report.subject);
      let state = 'listed';
      if (verify) state = canCheckPresence && call('pathExisted', listedPath(listPath, record.path)) === 0 ? 'missing' : 'checking';
      const listed = listedName(record.path);
      last = results.add(listed, state, formatSize(record.size));
      view.progress(report.done >>> 0, report.total >>> 0, listed);
      return 0;
    },
    question(report) {
      const states = { [Q_OPEN]: 'unreadable', [Q_SIZE]: 'size', [Q_DIGEST]: 'digest' };
      results.set(last, states[report.status] || 'unreadable', differenceNote(report));
      return NEXT;
    },
  });
  settle();
  const problems = results.rows.filter((row) => LIST_STATES()[row.state]?.problem).length;
  if (result.refused || (result.code !== 0 && !result.cancelled)) {
    const text = words('verify.failed', { name, reason: workerReason('EnumListFile', result) });
    view.finished(text, t('verify.failedTitle', { name }));
    reportError(text);
    return;
  }
  const count = results.rows.length;
  let text = words('verify.cancelled', { name });
  if (!result.cancelled) {
    text = verify ? wordsN('verify.done', count, { name, problems: wordsN('verify.problems', problems) })
      : wordsN('verify.listedDone', count, { name });
  }
  view.finished(text, t(result.cancelled ? 'verify.cancelledTitle' : 'verify.doneTitle', { name }));
  showStatus(text, problems ? 'error' : 'ok');
}

// What a question of the list check says of its file, for the row's note:
// the sizes or digests listed and found (what was found follows the record),
// or why the file cannot be read (undefined keeps the note as it is).
function differenceNote(report) {
  const record = parseListRecord(report.subject);
  const [found = ''] = report.extras;
  if (report.status === Q_SIZE) {
    return found !== '' ? t('verify.sizeNote', { expected: bytesText(record.size), found: bytesText(found >>> 0) }) : undefined;
  }
  if (report.status === Q_DIGEST) {
    return found ? t('verify.digestNote', { expected: record.digest, found }) : t('verify.digestUnread', { expected: record.digest });
  }
  return report.reason ? sayReasons(report.reason) : undefined;
}

function bytesText(count) {
  return tn('verify.bytes', count);
}

// What the Unpack dialog was last given, for its next use in the session:
// in the session's storage, so that a change of language, which draws the
// page anew, keeps it too. Paths and names of one task, so not into the
// next run (the folder dialogs remember their folders for that).
const UNPACK_FIELDS = 'unpackFields';

function keptUnpackFields() {
  const kept = sessionValue(UNPACK_FIELDS) || {};
  const text = (value) => (typeof value === 'string' ? value : '');
  return { source: text(kept.source), names: text(kept.names), folder: text(kept.folder) };
}

async function unpackFiles() {
  const unpackFields = keptUnpackFields();
  const source = pathField({
    value: unpackFields.source,
    choose: () => chooseFile({ filter: t('filter.packed'), setting: 'packedFolder' }),
  });
  const names = h('textarea.field', { rows: 6, spellcheck: false, placeholder: t('unpack.namesPlaceholder') });
  names.value = unpackFields.names;
  const folder = pathField({
    value: unpackFields.folder,
    choose: (start) => chooseFolder({ title: t('unpack.chooseFolder'), start, setting: 'unpackFolder' }),
  });
  const lines = () => unpackLines(source.input.value.trim(), names.value, folder.input.value.trim());
  const answer = await formDialog({
    title: t('unpack.title'),
    iconName: 'package',
    size: 'wide',
    content: h('div.form', null,
      h('p', { text: t('unpack.text') }),
      h('div.row', null, h('label', { text: t('unpack.source') }), source.element),
      h('div.row', null, h('label', { text: t('unpack.names') }), names, h('div.hint', { text: t('unpack.namesHint') })),
      h('div.row', null, h('label', { text: t('unpack.folder') }), folder.element)),
    confirmLabel: t('unpack.start'),
    check: () => (!source.input.value.trim() ? t('unpack.noSource') : !folder.input.value.trim() ? t('unpack.noFolder')
      : lines().problem),
  });
  keepForSession(UNPACK_FIELDS, { source: source.input.value, names: names.value, folder: folder.input.value });
  if (!answer) return;
  const { sources, targets, written } = lines();
  const name = splitPath(source.input.value.trim()).name;
  const into = folder.input.value.trim();
  // The unpacking writes files where it is told; their folders come first.
  for (const target of new Set(targets.map((file) => splitPath(file).folder))) call('createFolder', target);
  const results = resultsView({
    waiting: { label: t('unpack.waiting'), tone: '' },
    working: { label: t('unpack.working'), tone: '' },
    ok: { label: t('unpack.ok'), tone: 'ok' },
    failed: { label: t('unpack.failed'), tone: 'bad', problem: true },
    cannotWrite: { label: t('unpack.cannotWrite'), tone: 'bad', problem: true },
  });
  // The rows name the files below the folder, which the dialog names.
  const rows = written.map((file) => results.add(file, 'waiting'));
  const handle = {};
  const view = toolDialog({ title: t('unpack.running', { name }), iconName: 'package', results, cancel: () => handle.cancel() });
  let current = -1;
  const result = await runWorker({
    name: 'zanka_TryUnpackFromFile',
    args: [sources.join('\n'), targets.join('\n'), CALLBACK],
    handle,
    label: t('unpack.running', { name }),
    progress(report) {
      if (current >= 0 && rows[current].state === 'working') results.set(rows[current], 'ok');
      current = (report.done >>> 0) - 1;
      results.set(rows[current], 'working');
      view.progress(report.done >>> 0, report.total >>> 0, report.target);
      return 0;
    },
    // The row says why: the entry is not in the archive, the source is no
    // archive at all, it is damaged, the file cannot be written.
    question(report) {
      results.set(rows[current], report.status === Q_SIZE ? 'cannotWrite' : 'failed', sayReasons(report.reason));
      return NEXT;
    },
  });
  if (current >= 0 && rows[current].state === 'working' && !result.refused && result.code === 0) results.set(rows[current], 'ok');
  const failed = results.rows.filter((row) => row.state === 'failed' || row.state === 'cannotWrite').length;
  if (result.refused || (result.code !== 0 && !result.cancelled)) {
    const text = words('unpack.stopped', { name, reason: workerReason('TryUnpackFromFile', result) });
    view.finished(text, t('unpack.stoppedTitle', { name }));
    reportError(text);
    return;
  }
  const total = targets.length;
  let text = words('unpack.cancelled', { name });
  if (!result.cancelled) {
    // A folder is named only when something was written into it.
    if (!failed) text = wordsN('unpack.done', total, { name, folder: into });
    else if (failed === total) text = wordsN('unpack.noneDone', total, { name });
    else text = wordsN('unpack.doneFailed', failed, { name, folder: into, done: total - failed, total });
  }
  view.finished(text, t(result.cancelled ? 'unpack.cancelledTitle' : 'unpack.doneTitle', { name }));
  if (failed) reportError(text);
  else if (result.cancelled) showStatus(text);
  else reportDone(text);
}

// The lines of "zanka_TryUnpackFromFile": "file|entry" and the file to
// write for each entry named (a lone sprite file needs no name), with the
// name of that file below the folder.
export function unpackLines(source, namesText, folder) {
  const names = namesText.split('\n').map((line) => line.trim()).filter(Boolean);
  if (!names.length) {
    const { name } = splitPath(source);
    return { sources: [source], targets: [joinPath(folder, name)], written: [name], problem: '' };
  }
  const sources = [];
  const targets = [];
  const written = [];
  for (const name of names) {
    const relative = name.replace(/\\/g, '/').replace(/^\/+/, '');
    if (relative.split('/').includes('..')) return { sources, targets, written, problem: t('unpack.outside', { name }) };
    sources.push(`${source}|${name}`);
    targets.push(joinPath(folder, relative));
    written.push(relative);
  }
  return { sources, targets, written, problem: '' };
}

// A file name for what a URL names, unique among taken.
export function downloadName(url, taken, fallbackNumber) {
  let name = '';
  try {
    const path = new URL(url).pathname;
    name = decodeURIComponent(path.slice(path.lastIndexOf('/') + 1));
  } catch (error) {
    name = '';
  }
  name = name.replace(/[\\/:*?"<>|\x00-\x1f]/g, '_').replace(/^\.+$/, '');
  if (!name) name = `download-${fallbackNumber}`;
  let unique = name;
  for (let n = 2; taken.has(unique.toLowerCase()); n++) {
    const dot = name.lastIndexOf('.');
    unique = dot > 0 ? `${name.slice(0, dot)} (${n})${name.slice(dot)}` : `${name} (${n})`;
  }
  taken.add(unique.toLowerCase());
  return unique;
}

// The files of the launcher's manifest: its resource list below its
// resource address.
function manifestFiles() {
  const base = call('serverOption', 'Zan_Carvester/resource/url');
  const list = call('serverOption', 'Zan_Carvester/resource/list');
  if (typeof base !== 'string' || !base || typeof list !== 'string' || !list) return [];
  const root = base.endsWith('/') ? base : `${base}/`;
  return list.split('\n').map((line) => line.trim()).filter(Boolean).map((entry) => root + entry.replace(/\\/g, '/'));
}

async function downloadFiles() {
  const urls = h('textarea.field', { rows: 7, spellcheck: false, placeholder: 'https://…' });
  const folder = pathField({
    choose: (start) => chooseFolder({ title: t('download.chooseFolder'), start, setting: 'downloadFolder' }),
  });
  const fromManifest = manifestFiles();
  const manifestButton = fromManifest.length ? h('button.button.small', {
    type: 'button',
    text: tn('download.fromManifest', fromManifest.length),
    onclick: () => { urls.value = fromManifest.join('\n'); },
  }) : null;
  const named = () => urls.value.split('\n').map((line) => line.trim()).filter(Boolean);
  const answer = await formDialog({
    title: t('download.title'),
    iconName: 'cloud',
    size: 'wide',
    content: h('div.form', null,
      h('p', { text: t('download.text') }),
      h('div.row', null, h('label', { text: t('download.urls') }), urls, manifestButton),
      h('div.row', null, h('label', { text: t('download.folder') }), folder.element)),
    confirmLabel: t('download.start'),
    check: () => {
      const bad = named().find((url) => !/^https?:\/\//i.test(url));
      if (!named().length) return t('download.noUrls');
      if (!folder.input.value.trim()) return t('download.noFolder');
      return bad ? t('download.badUrl', { url: bad }) : '';
    },
  });
  if (!answer) return;
  const list = named();
  const taken = new Set();
  const destinations = list.map((url, i) => joinPath(folder.input.value.trim(), downloadName(url, taken, i + 1)));
  const results = resultsView({
    waiting: { label: t('download.waiting'), tone: '' },
    running: { label: t('download.running'), tone: '' },
    done: { label: t('download.done'), tone: 'ok' },
    failed: { label: t('download.failed'), tone: 'bad', problem: true },
    cannotWrite: { label: t('download.cannotWrite'), tone: 'bad', problem: true },
    cancelled: { label: t('download.cancelled'), tone: 'warn', problem: true },
  });
  const rows = list.map((url) => results.add(url, 'waiting'));
  let task = null;
  const entry = track({ label: tn('download.label', list.length), cancel: () => task && task.cancel() });
  const view = toolDialog({ title: tn('download.label', list.length), iconName: 'cloud', results, cancel: () => entry.cancel() });
  // Progress counts the files that have ended (and the part of the one
  // under way), so the count reads "3 / 3" once all three are through.
  let ended = 0;
  const showProgress = (url, received = 0, length = 0) => {
    view.progress(ended + (length ? Math.min(1, received / length) : 0), list.length, url);
    entry.update({ done: ended, total: list.length, detail: url, received, length });
  };
  const endAfter = (report) => {
    ended++;
    showProgress(report.url);
    if ((report.position >>> 0) >= list.length) setTimeout(() => task.finish(0), 0);
  };
  task = startDownload(list.join('\n'), destinations.join('\n'), 'ui', {
    report(report, worker) {
      const row = rows[report.position - 1];
      const position = report.position >>> 0;
      // Cancelled: the download under way stops, and those after it are not made.
      const stop = () => {
        rows.slice(position - 1).forEach((r) => results.set(r, 'cancelled'));
        setTimeout(() => worker.finish(0), 0);
        return -1;
      };
      if (report.state === 0) {
        if (worker.cancelled) return stop();
        results.set(row, 'running');
        return 0;
      }
      if (report.state === 1) {
        const received = report.received >>> 0;
        const length = report.length >>> 0;
        results.set(row, 'running', length ? `${formatSize(received)} / ${formatSize(length)}` : formatSize(received));
        showProgress(report.url, received, length);
        return worker.cancelled ? stop() : 0;
      }
      if (report.state === -5) {
        const why = sayReasons(report.reason);
        results.set(row, 'cannotWrite', why ? t('download.cannotWriteWhy', { destination: report.destination, reason: why })
          : report.destination);
        endAfter(report);
        return 1;
      }
      const complete = report.state === 2;
      results.set(row, complete ? 'done' : 'failed', complete ? formatSize(report.received >>> 0) : sayReasons(report.reason) || t('download.incomplete'));
      endAfter(report);
      return 0;
    },
  });
  try {
    await task.promise;
  } catch (error) {
    if (!(error instanceof WorkerRefused)) throw error;
    entry.end();
    const text = words('download.refused', { reason: words(error.missing ? 'reason.unavailable' : 'reason.refusedWorker') });
    view.finished(text, t('download.refusedTitle'));
    reportError(text);
    return;
  }
  entry.end();
  const count = (state) => results.rows.filter((row) => row.state === state).length;
  const done = count('done');
  const failed = list.length - done - count('cancelled');
  const into = { folder: folder.input.value.trim(), done, total: list.length };
  // A folder is named only when something was downloaded into it.
  if (count('cancelled')) {
    const text = done ? words('download.cancelledSummary', into) : words('download.cancelledNone');
    view.finished(text, t('download.cancelledTitle'));
    showStatus(text, failed ? 'error' : '');
    return;
  }
  let text = wordsN('download.summary', list.length, into);
  if (failed) text = done ? wordsN('download.summaryFailed', failed, into) : wordsN('download.noneDone', failed);
  view.finished(text, tn('download.doneTitle', list.length));
  if (failed) reportError(text);
  else reportDone(text);
}

export function registerToolCommands() {
  command({ id: 'verifyList', label: 'command.verifyList', icon: 'verify', run: verifyList });
  command({ id: 'unpackFiles', label: 'command.unpackFiles', icon: 'package', run: unpackFiles });
  command({ id: 'downloadFiles', label: 'command.downloadFiles', icon: 'cloud', run: downloadFiles });
  command({ id: 'clearCache', label: 'command.clearCache', icon: 'replace', run: () => {
    call('clearSchemeCaches');
    showStatus(words('status.cacheCleared'));
  } });
}
