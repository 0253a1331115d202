// Changing an archive: rename, delete and replace entries, new sprite
// entries, PNG pictures into frames, and merging sprites. Every change that
// loses something is confirmed first, and every failure says why.

import { h, fill, setText } from './dom.js';
import { icon } from './icons.js';
import { CALLBACK, call } from './native.js';
import { entryRef, refresh, state } from './archives.js';
import { command } from './commands.js';
import { confirm, formDialog, pathField, promptText, segmented } from './dialogs.js';
import { emit } from './events.js';
import { checkNewName, storedName } from './entryNames.js';
import { chooseFile, chooseFolder } from './files.js';
import { frameList, shownName, splitPath } from './listing.js';
import { mergeNote } from './mergeResult.js';
import { callReason, workerReason } from './reasons.js';
import { spriteState } from './spriteState.js';
import { announce, reportDone, reportError, showStatus } from './status.js';
import { Q2, SKIP, askQuestion } from './questions.js';
import { runWorker } from './tasks.js';
import { list, t, tn, words, wordsN } from './text.js';

const SPRITE_VERSIONS = [2, 4, 5, 6, 1];

function afterChange(archive, select) {
  call('clearSchemeCaches');
  refresh(archive);
  if (select) {
    const entry = archive.entries.find((e) => e.path === select);
    if (entry) {
      archive.view.selected = new Set([entry.index]);
      archive.view.current = entry.index;
      emit('selection');
    }
  }
}

// A rename the program refuses keeps the dialog open, with the name typed
// and the reason under it.
async function rename() {
  const archive = state.current;
  const entry = archive.currentEntry();
  const submit = async (name) => {
    if (name === entry.path) return '';
    await announce(words('status.saving', { name: archive.name }), archive);
    const result = call('zanka_RenameSubFile', archive.key, entryRef(entry), name);
    if (result === true) return '';
    const reason = callReason(result);
    showStatus(words('rename.failed', { name: entry.path, reason }), 'error', archive);
    return t('rename.refused', { reason });
  };
  const name = await promptText({
    title: t('rename.title'),
    label: t('rename.label'),
    value: entry.path,
    hint: t('rename.hint'),
    confirmLabel: t('rename.confirm'),
    validate: (value) => (value === entry.path ? '' : checkNewName(value, archive.entries, entry)),
    submit,
  });
  if (name === null || name === entry.path) return;
  const stored = storedName(name);
  afterChange(archive, stored);
  reportDone(words('rename.done', { from: shownName(entry), to: stored }), archive);
}

async function remove() {
  const archive = state.current;
  const entries = archive.selectedEntries();
  const ok = await confirm({
    title: tn('delete.title', entries.length),
    text: tn('delete.text', entries.length, { archive: archive.name }),
    confirmLabel: t('delete.confirm'),
    danger: true,
    names: entries.map((entry) => entry.path),
  });
  if (!ok) return;
  await announce(words('status.saving', { name: archive.name }), archive);
  const result = call('zanka_RemoveImg', archive.key, entries.map(entryRef).join('\n'));
  if (result !== true) {
    reportError(words('delete.failed', { reason: callReason(result) }), archive);
    return;
  }
  archive.view.selected.clear();
  archive.view.current = -1;
  afterChange(archive);
  reportDone(wordsN('delete.done', entries.length), archive);
}

async function replace() {
  const archive = state.current;
  const entry = archive.currentEntry();
  const path = chooseFile({ filter: t('filter.all'), setting: 'sourceFolder' });
  if (!path) return;
  const ok = await confirm({
    title: t('replace.title'),
    text: t('replace.text', { entry: entry.path, path }),
    confirmLabel: t('replace.confirm'),
  });
  if (!ok) return;
  const result = await runWorker({
    name: 'zanka_ReplaceSubFile',
    args: [archive.key, entryRef(entry), path, CALLBACK],
    label: t('replace.running', { name: entry.name }),
    archives: [archive],
  });
  afterChange(archive, entry.path);
  if (result.refused || result.code !== 0 || result.cancelled) {
    reportError(words('replace.failed', { name: entry.path, reason: workerReason('ReplaceSubFile', result) }), archive);
    return;
  }
  reportDone(words('replace.done', { name: entry.name }), archive);
}

async function newSprite() {
  const archive = state.current;
  const current = archive.currentEntry();
  const folder = current ? current.folder : '';
  const name = h('input.field', { type: 'text', spellcheck: false, value: `${folder}new.img` });
  const version = h('select.field', null, SPRITE_VERSIONS.map((v) => h('option', { value: String(v), text: t(`sprite.version.${v}`) })));
  const count = h('input.field', { type: 'number', min: 0, max: 65535, value: 1 });
  const position = h('select.field', null,
    h('option', { value: '-1', text: t('newSprite.atEnd') }),
    current ? h('option', { value: String(current.index + 1), text: t('newSprite.after', { name: current.name }) }) : null);
  const answer = await formDialog({
    title: t('newSprite.title'),
    iconName: 'plus',
    content: h('div.form', null,
      h('p', { text: t('newSprite.text') }),
      h('div.row', null, h('label', { text: t('newSprite.name') }), name, h('div.hint', { text: t('rename.hint') })),
      h('div.grid2', null,
        h('div.row', null, h('label', { text: t('newSprite.version') }), version),
        h('div.row', null, h('label', { text: t('newSprite.frames') }), count)),
      h('div.row', null, h('label', { text: t('newSprite.position') }), position)),
    confirmLabel: t('newSprite.create'),
    check: () => {
      const frames = Number(count.value);
      return checkNewName(name.value, archive.entries) ||
        (!Number.isInteger(frames) || frames < 0 || frames > 65535 ? t('newSprite.badCount') : '');
    },
  });
  if (!answer) return;
  await announce(words('status.saving', { name: archive.name }), archive);
  const result = call('zanka_CreateImg', archive.key, name.value, Number(version.value), Number(count.value), Number(position.value));
  if (result !== true) {
    reportError(words('newSprite.failed', { name: name.value, reason: callReason(result) }), archive);
    return;
  }
  const stored = storedName(name.value);
  afterChange(archive, stored);
  reportDone(words('newSprite.done', { name: stored }), archive);
}

const FORMATS = [
  { value: 0, key: 'import.format.same' },
  { value: 16, key: 'import.format.argb8888' },
  { value: 161, key: 'import.format.argb1555' },
  { value: 162, key: 'import.format.argb4444' },
];

async function importPng() {
  const archive = state.current;
  const entry = archive.currentEntry();
  const frames = archive.frames(entry) || [];
  const sprite = spriteState(archive, entry);
  let which = sprite.selected.size ? 'selected' : 'all';
  let source = 'file';
  const path = pathField({
    choose: () => (source === 'file'
      ? chooseFile({ filter: t('filter.png'), setting: 'pictureFolder' })
      : chooseFolder({ title: t('import.chooseFolder'), setting: 'pictureFolder' })),
  });
  const format = h('select.field', null, FORMATS.map((f) => h('option', { value: String(f.value), text: t(f.key) })));
  const flags = { O: false, F: true, C: false };
  const area = h('div.form');

  function flag(letter, label, hint) {
    const input = h('input', { type: 'checkbox', checked: flags[letter] });
    input.addEventListener('change', () => { flags[letter] = input.checked; });
    return h('label.check', { title: hint }, input, label);
  }

  function show() {
    fill(area,
      h('p', { text: t('import.text', { name: entry.path }) }),
      h('div.inline', null, h('span', { text: t('import.frames') }),
        segmented([['selected', tn('import.selected', sprite.selected.size)], ['all', tn('import.all', frames.length)]], which,
          (v) => { which = v; show(); })),
      h('div.inline', null, h('span', { text: t('import.source') }),
        segmented([['file', t('import.oneFile')], ['folder', t('import.folder')]], source, (v) => {
          source = v;
          path.input.value = '';
          show();
        })),
      h('div.row', null, h('label', { text: source === 'file' ? t('import.file') : t('import.folderLabel') }),
        path.element,
        h('div.hint', { text: source === 'file' ? t('import.fileHint') : t('import.folderHint') })),
      h('div.row', null, h('label', { text: t('import.format') }), format),
      h('fieldset', null, h('legend', { text: t('import.placement') }),
        flag('C', t('import.crop'), t('import.cropHint')),
        flag('F', t('import.grow'), t('import.growHint')),
        flag('O', t('import.anchor'), t('import.anchorHint'))));
  }
  show();

  const answer = await formDialog({
    title: t('import.title'),
    iconName: 'import',
    size: 'wide',
    content: area,
    confirmLabel: t('import.confirm'),
    check: () => (path.input.value.trim() ? '' : t('import.noSource')),
  });
  if (!answer) return;
  const list = which === 'selected' ? frameList(sprite.selected) : '';
  const options = Object.keys(flags).filter((letter) => flags[letter]).join('');
  const result = await runWorker({
    name: 'zanka_ModifyTextures',
    args: [archive.key, entryRef(entry), list, path.input.value.trim(), Number(format.value), options, CALLBACK],
    label: t('import.running', { name: entry.name }),
    archives: [archive],
    detail: (report) => (report.index >= 0 ? t('import.frameDetail', { index: report.index + 1, path: splitPath(report.target).name }) : report.target),
  });
  afterChange(archive, entry.path);
  if (result.refused || result.code !== 0 || result.cancelled) {
    reportError(words('import.failed', { name: entry.path, reason: workerReason('ModifyTextures', result) }), archive);
    return;
  }
  reportDone(words('import.done', { name: entry.name }), archive);
}

// The question about a source that cannot be read as a sprite.
const Q_SOURCE = 0x10000001;

const MERGE_FORMATS = [
  { value: 0, key: 'merge.format.keep' },
  { value: 0x20, key: 'merge.format.argb8888' },
  { value: 0xa1, key: 'merge.format.argb1555' },
  { value: 0xa2, key: 'merge.format.argb4444' },
];

async function mergeSprites() {
  const archive = state.current;
  const target = archive.currentEntry();
  const sources = [];
  const listNode = h('div.name-list', { style: { maxHeight: '190px', minHeight: '80px' } });
  const format = h('select.field', null, MERGE_FORMATS.map((f) => h('option', { value: String(f.value), text: t(f.key) })));
  const empty = h('input', { type: 'checkbox' });
  const keepSize = h('input', { type: 'checkbox', disabled: true });
  empty.addEventListener('change', () => { keepSize.disabled = !empty.checked; });
  // The merged frames are written as a sprite of direct colour: what that
  // changes of the entry is said before it runs.
  const kindNote = h('div.hint.warn');
  const showKind = () => setText(kindNote, mergeNote(target, archive.frames(target) || [], archive.palettes(target).length,
    Number(format.value)));
  format.addEventListener('change', showKind);
  showKind();

  // A source is a line of the merge: an entry of this archive (key|entry)
  // or a file on disk. Every line ends in '?' (no rendering options), so a
  // '?' in a path is never read as the start of options. label: as the
  // list shows it; name: as the questions and the end name it in a
  // sentence.
  function add(source, label, name, entry = false) {
    if (!sources.some((s) => s.source === source)) sources.push({ source, line: `${source}?`, label, name, entry });
    showSources();
  }
  const entrySource = (entry) => add(`${archive.key}|${entryRef(entry)}`, `${archive.name}: ${entry.path}`,
    words('merge.sourceEntry', { entry: entry.path, archive: archive.name }), true);
  // Later sources lie over earlier ones: moving one changes what is on top.
  function move(from, to) {
    sources.splice(to, 0, ...sources.splice(from, 1));
    showSources();
  }
  function showSources() {
    if (!sources.length) {
      fill(listNode, h('div.muted', { text: t('merge.noSources') }));
      return;
    }
    const button = (name, title, run, disabled = false) =>
      h('button.icon-button', { type: 'button', title, onclick: run, disabled }, icon(name, 13));
    fill(listNode, sources.map((source, i) => h('div.source', { title: source.label },
      h('span', { text: source.label }),
      button('arrowUp', t('merge.moveUp'), () => move(i, i - 1), i === 0),
      button('arrowDown', t('merge.moveDown'), () => move(i, i + 1), i === sources.length - 1),
      button('close', t('merge.removeSource'), () => { sources.splice(i, 1); showSources(); }))));
  }
  // The entry's own frames are the bottom layer (the merged frames replace
  // them); the selected sprites lie over them in order.
  entrySource(target);
  const ownSource = sources[0].source;
  sources[0].label = t('merge.ownFrames', { name: target.path });
  sources[0].name = words('merge.sourceOwn', { name: target.path });
  for (const entry of archive.selectedEntries()) {
    if (entry !== target && entry.kind === 'img' && !entry.password) entrySource(entry);
  }
  showSources();

  // The entries selected in this archive's list: those of other open
  // archives were chosen for something else.
  const addSelected = h('button.button.small', { type: 'button' }, icon('plus'), t('merge.addSelected'));
  addSelected.addEventListener('click', () => {
    for (const entry of archive.selectedEntries()) {
      if (entry.kind === 'img' && !entry.password) entrySource(entry);
    }
  });
  const addFiles = h('button.button.small', { type: 'button' }, icon('folderOpen'), t('merge.addFiles'));
  addFiles.addEventListener('click', () => {
    const paths = chooseFile({ filter: t('filter.sprites'), multiple: true, setting: 'sourceFolder' });
    for (const path of paths || []) add(path, path, path);
  });

  const answer = await formDialog({
    title: t('merge.title'),
    iconName: 'merge',
    size: 'wide',
    content: h('div.form', null,
      h('p', { text: t('merge.text', { name: target.path }) }),
      h('div.row', null, h('label', { text: t('merge.sources') }), listNode,
        h('div.inline', null, addSelected, addFiles), h('div.hint', { text: t('merge.sourcesHint') })),
      h('div.row', null, h('label', { text: t('merge.format') }), format, kindNote),
      h('fieldset', null, h('legend', { text: t('merge.afterwards') }),
        h('label.check', null, empty, t('merge.empty')),
        h('label.check', null, keepSize, t('merge.keepSize')))),
    confirmLabel: t('merge.confirm'),
    check: () => (sources.some((s) => s.source !== ownSource) ? '' : t('merge.noSources')),
  });
  if (!answer) return;
  // Emptied afterwards: the sources that are entries of archives, never the
  // entry merged into.
  const emptied = empty.checked ? sources.filter((s) => s.entry && s.source !== ownSource) : [];
  if (emptied.length) {
    const ok = await confirm({
      title: t('merge.emptyTitle'),
      text: t('merge.emptyText'),
      confirmLabel: t('merge.emptyConfirm'),
      danger: true,
      names: emptied.map((s) => s.label),
    });
    if (!ok) return;
  }
  // Reports name a source by its line without the '?'.
  const sourceOf = (report) => sources.find((s) => s.source === report.target);
  // The sources the user left out, as they cannot be read as sprites.
  const leftOut = new Set();
  const result = await runWorker({
    name: 'zanka_MergeImg',
    args: [archive.key, entryRef(target), sources.map((s) => s.line).join('\n'), Number(format.value),
      emptied.length ? (keepSize.checked ? 'HF' : 'H') : '', CALLBACK],
    label: t('merge.running', { name: target.name }),
    archives: [archive],
    detail: (report) => sourceOf(report)?.label || report.target,
    question: (report) => {
      if (report.operation !== 'MergeImg') return askQuestion(report);
      const named = sourceOf(report)?.name || report.target;
      // A source of fewer frames: its frame count and the longest's follow the record.
      const [count, longest] = report.extras;
      const frames = report.status === Q2 ? { frames: tn('merge.frameCount', count >>> 0),
        longest: tn('merge.frameCount', longest >>> 0) } : {};
      const answer = askQuestion(report, named, report.subject, frames);
      // A source that cannot be read as a sprite (a question about one of its
      // frames carries the frame's index) and is skipped stays out of the merge.
      if (report.status === Q_SOURCE && report.index < 0 && answer === SKIP) {
        leftOut.add(sourceOf(report) || { name: report.target });
      }
      return answer;
    },
  });
  afterChange(archive, target.path);
  if (result.refused || result.code !== 0 || result.cancelled) {
    reportError(words('merge.failed', { name: target.path, reason: workerReason('MergeImg', result) }), archive);
    return;
  }
  // Counted as the dialog listed them, the entry's own frames among them.
  const merged = sources.length - leftOut.size;
  reportDone(leftOut.size ? wordsN('merge.doneLeftOut', leftOut.size, { done: merged, total: sources.length, name: target.name,
    left: list([...leftOut].map((s) => s.name)) }) : wordsN('merge.done', merged, { name: target.name }), archive);
}

export function registerEditCommands() {
  const archive = () => state.current;
  const entry = () => archive()?.currentEntry();
  const idle = () => archive() && !archive().busy;
  const sprite = () => idle() && entry() && entry().kind === 'img' && !entry().password;
  // Each rewrites the archive: changes not applied yet are asked about first.
  const edit = (action) => command({ ...action, asksFirst: true });
  edit({ id: 'rename', label: 'command.rename', icon: 'edit', keys: 'F2', when: () => idle() && entry() && !archive().lone, run: rename });
  edit({ id: 'delete', label: 'command.delete', icon: 'trash', keys: 'Delete', danger: true,
    when: () => idle() && archive().selectedEntries().length && !archive().lone, run: remove });
  edit({ id: 'replace', label: 'command.replace', icon: 'replace', when: () => idle() && entry(), run: replace });
  edit({ id: 'newSprite', label: 'command.newSprite', icon: 'plus', when: () => idle() && !archive().lone, run: newSprite });
  edit({ id: 'importPng', label: 'command.importPng', icon: 'import', keys: 'Ctrl+I', when: sprite, run: importPng });
  edit({ id: 'mergeSprites', label: 'command.mergeSprites', icon: 'merge', when: sprite, run: mergeSprites });
}
