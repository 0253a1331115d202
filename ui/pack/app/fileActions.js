// Opening and closing archives, files handed over by the program (dropped
// on the window or named at start), and new archives made from files.

import { h } from './dom.js';
import { CALLBACK, call } from './native.js';
import { closeArchive, findOpen, openPaths, refresh, state } from './archives.js';
import { command } from './commands.js';
import { formDialog, pathField } from './dialogs.js';
import { namePathProblem, storedName } from './entryNames.js';
import { chooseFile, chooseSaveFile } from './files.js';
import { splitPath } from './listing.js';
import { callReason, workerReason } from './reasons.js';
import { announce, reportDone, reportError, showStatus, toast } from './status.js';
import { quit } from './quitting.js';
import { runWorker } from './tasks.js';
import { confirmLeave } from './unapplied.js';
import { lines, t, tn, words, wordsN } from './text.js';

// Opens files and says how it went: one notice of every problem; on the
// status line the files that did not open (about no archive), else that
// they opened (about the archive shown), and what is wrong with an archive
// that opened (about that archive).
export function openFiles(paths) {
  const list = paths.filter(Boolean);
  if (!list.length) return;
  const problems = openPaths(list);
  if (problems.length) toast(lines(problems.map((problem) => problem.text)), 'error');
  const unopened = problems.filter((problem) => !problem.archive).map((problem) => problem.text);
  if (unopened.length) showStatus(lines(unopened), 'error');
  else if (state.current) showStatus(wordsN('open.done', list.length), '', state.current);
  for (const problem of problems) {
    if (problem.archive) showStatus(problem.text, 'error', problem.archive);
  }
}

// The program hands over files (dropped on the window, or named at start)
// as one text with a line per file. Opening one shows it, which leaves the
// entry in view: changes not applied yet are asked about first.
export function receiveFiles(text) {
  const paths = String(text || '').split('\n').map((line) => line.trim());
  confirmLeave().then((go) => go && openFiles(paths));
  return 1;
}

function openByDialog() {
  const paths = chooseFile({ filter: t('filter.archives'), multiple: true });
  if (paths) openFiles(paths);
}

// The name each file gets in a new archive: its own name, below an
// optional folder.
export function entryNamesFor(paths, folder) {
  const prefix = folder.replace(/\\/g, '/').replace(/^\/+|\/+$/g, '');
  return paths.map((path) => (prefix ? `${prefix}/` : '') + splitPath(path).name);
}

export function checkEntryNames(names, count) {
  if (names.length !== count) {
    return t('newArchive.countMismatch', { names: tn('newArchive.names', names.length), files: tn('newArchive.files', count) });
  }
  const seen = new Set();
  for (const name of names) {
    if (!name.trim()) return t('newArchive.emptyName');
    if (name.trim() !== name) return t('newArchive.spaces', { name });
    const problem = namePathProblem(name);
    if (problem) return t('newArchive.badName', { name, problem });
    const folded = storedName(name).toLowerCase();
    if (seen.has(folded)) return t('newArchive.duplicate', { name });
    seen.add(folded);
  }
  return '';
}

async function newArchive() {
  const paths = chooseFile({ filter: t('filter.all'), multiple: true, setting: 'sourceFolder' });
  if (!paths) return;
  const folder = h('input.field', { type: 'text', placeholder: t('newArchive.folderHint'), spellcheck: false });
  const names = h('textarea.field', { rows: Math.min(10, paths.length + 1), spellcheck: false });
  names.value = entryNamesFor(paths, '').join('\n');
  folder.addEventListener('input', () => { names.value = entryNamesFor(paths, folder.value).join('\n'); });
  const target = pathField({
    value: `${splitPath(paths[0]).folder}new.vro`,
    choose: (current) => chooseSaveFile({ filter: t('filter.archives'), name: splitPath(current).name, extension: 'vro' }),
  });
  const entryNames = () => names.value.split('\n').filter((line, i, all) => line || i < all.length - 1);
  const answer = await formDialog({
    title: t('newArchive.title'),
    iconName: 'filePlus',
    size: 'wide',
    content: h('div.form', null,
      h('p', { text: tn('newArchive.text', paths.length) }),
      h('div.row', null, h('label', { text: t('newArchive.target') }), target.element),
      h('div.row', null, h('label', { text: t('newArchive.folder') }), folder),
      h('div.row', null, h('label', { text: t('newArchive.names') }), names, h('div.hint', { text: t('newArchive.namesHint') }))),
    confirmLabel: t('newArchive.create'),
    check: () => {
      const path = target.input.value.trim();
      if (!path) return t('newArchive.noTarget');
      return findOpen(path) ? t('newArchive.targetOpen') : checkEntryNames(entryNames(), paths.length);
    },
    value: () => ({ names: entryNames(), path: target.input.value.trim() }),
  });
  if (!answer) return;
  await announce(words('status.creating', { path: answer.path }));
  const created = call('zanka_CreateVRO', answer.names.join('\n'), answer.path);
  if (created !== true) {
    reportError(words('newArchive.createFailed', { path: answer.path, reason: callReason(created) }));
    return;
  }
  const failures = openPaths([answer.path]).map((failure) => failure.text);
  const archive = findOpen(answer.path);
  if (failures.length || !archive) {
    reportError(failures.length ? lines(failures) : words('newArchive.createFailed', { path: answer.path, reason: words('reason.refused') }));
    return;
  }
  const result = await runWorker({
    name: 'zanka_ReplaceSubFile',
    args: [archive.key, answer.names.join('\n'), paths.join('\n'), CALLBACK],
    label: t('newArchive.filling', { name: archive.name }),
    archives: [archive],
  });
  refresh(archive);
  if (result.refused || result.code !== 0) {
    reportError(words('newArchive.fillFailed', { path: answer.path, reason: workerReason('ReplaceSubFile', result) }), archive);
    return;
  }
  reportDone(wordsN('newArchive.done', paths.length, { name: archive.name }), archive);
}

export function registerFileCommands() {
  command({ id: 'open', label: 'command.open', icon: 'folderOpen', keys: 'Ctrl+O', asksFirst: true, run: openByDialog });
  command({ id: 'newArchive', label: 'command.newArchive', icon: 'filePlus', keys: 'Ctrl+N', asksFirst: true, run: newArchive });
  command({
    id: 'close',
    label: 'command.close',
    icon: 'close',
    keys: 'Ctrl+W',
    when: () => state.current,
    asksFirst: true,
    run: () => {
      const archive = state.current;
      const problem = closeArchive(archive);
      if (problem) reportError(problem, archive);
    },
  });
  command({
    id: 'closeAll',
    label: 'command.closeAll',
    when: () => state.archives.length,
    asksFirst: true,
    run: () => {
      const problems = [...state.archives].map(closeArchive).filter(Boolean);
      if (problems.length) reportError(lines(problems));
    },
  });
  // The program's "quit" closes at once: the page asks first (quitting.js).
  command({ id: 'quit', label: 'command.quit', keys: 'Ctrl+Q', run: quit });
}
