// Starts the interface: language and look, the commands, the parts of the
// window, the keyboard, and the program's hand-over of files.

import { emit, on } from './events.js';
import { call } from './native.js';
import { openPaths, setCurrent, state } from './archives.js';
import { command, handleShortcut, menuItem } from './commands.js';
import { dialogOpen } from './dialogs.js';
import { mountDetail } from './detail.js';
import { mountEntryList } from './entryList.js';
import { registerEditCommands } from './editActions.js';
import { registerExtractCommands } from './extractActions.js';
import { receiveFiles, registerFileCommands } from './fileActions.js';
import { ENTRY_TEMPLATE, FRAME_TEMPLATE } from './listing.js';
import { closeMenu, menuOpen } from './menus.js';
import { quit, quitAsks } from './quitting.js';
import { getNumber, getSetting, recentFiles, setSetting } from './settings.js';
import { mountSidebar, openRecent } from './sidebar.js';
import { playEntry } from './soundPreview.js';
import { keptStatus, restoreStatus } from './status.js';
import { mountStatusBar } from './statusBar.js';
import { tasks } from './tasks.js';
import { languageOfLcid, setLanguage, t } from './text.js';
import { initTheme } from './theme.js';
import { mountTitleBar } from './titleBar.js';
import { mountToolbar } from './toolbar.js';
import { registerToolCommands } from './toolActions.js';
import { registerViewCommands, viewMenu } from './viewActions.js';

const SESSION_KEY = 'zan-carvester.session';

// The language: the start page's "lang" query (an installation may name
// one in its start address), else the user's choice, else the system's.
function chooseLanguage() {
  const asked = new URLSearchParams(location.search).get('lang');
  const chosen = asked || getSetting('language', 'auto');
  setLanguage(chosen === 'en' || chosen === 'zh' ? chosen : languageOfLcid(call('LCID')));
}

function menus() {
  const item = (id) => menuItem(id);
  return [
    { label: 'menu.file', items: () => [
      item('open'), item('newArchive'), 'line',
      ...recentMenu(),
      item('close'), item('closeAll'), 'line', item('quit')] },
    { label: 'menu.edit', items: () => [
      item('rename'), item('replace'), item('delete'), 'line',
      item('newSprite'), item('importPng'), item('mergeSprites'), 'line',
      item('find'), item('selectAll')] },
    { label: 'menu.extract', items: () => [
      item('extractEntries'), item('extractAll'), 'line', item('extractFrames'), item('extractGif')] },
    { label: 'menu.tools', items: () => [
      item('verifyList'), item('unpackFiles'), item('downloadFiles'), 'line', item('clearCache')] },
    { label: 'menu.view', items: viewMenu },
    { label: 'menu.help', items: () => [item('shortcuts'), item('about')] },
  ];
}

function recentMenu() {
  const open = new Set(state.archives.map((archive) => archive.key));
  const recent = recentFiles().filter((path) => !open.has(path)).slice(0, 6);
  if (!recent.length) return [];
  return [{ title: t('sidebar.recent') },
    ...recent.map((path) => ({ label: path.split(/[\\/]/).pop(), icon: 'fileText', run: () => openRecent(path) })), 'line'];
}

const TOOLBAR = [
  [{ id: 'open', icon: 'folderOpen', short: 'command.open.short', keys: 'Ctrl+O' },
    { id: 'newArchive', icon: 'filePlus', short: 'command.newArchive.short', keys: 'Ctrl+N' }],
  [{ id: 'extractEntries', icon: 'extract', short: 'command.extractEntries.short', keys: 'Ctrl+E' },
    { id: 'extractFrames', icon: 'image', short: 'command.extractFrames.short', keys: 'Ctrl+Shift+E' },
    { id: 'extractGif', icon: 'film', short: 'command.extractGif.short', keys: 'Ctrl+G' }],
  [{ id: 'rename', icon: 'edit', short: 'command.rename.short', keys: 'F2' },
    { id: 'replace', icon: 'replace', short: 'command.replace.short' },
    { id: 'delete', icon: 'trash', short: 'command.delete.short', keys: 'Delete' },
    { id: 'importPng', icon: 'import', short: 'command.importPng.short', keys: 'Ctrl+I' }],
  'spacer',
  [{ id: 'verifyList', icon: 'verify', iconOnly: true },
    { id: 'unpackFiles', icon: 'package', iconOnly: true },
    { id: 'downloadFiles', icon: 'cloud', iconOnly: true }],
];

function registerViewPartCommands(list, detail) {
  const archive = () => state.current;
  command({ id: 'find', label: 'command.find', icon: 'search', keys: 'Ctrl+F', when: archive, run: () => list.focusFilter() });
  command({ id: 'selectAll', label: 'command.selectAll', keys: 'Ctrl+A', when: archive, run: () => {
    list.focusList();
    list.selectAll();
  } });
  command({ id: 'openEntry', label: 'command.openEntry', icon: 'image', when: () => archive()?.currentEntry(), run: () => detail.openCurrent() });
  command({ id: 'playSound', label: 'command.playSound', icon: 'play',
    when: () => ['wav', 'ogg'].includes(archive()?.currentEntry()?.kind) && !archive().busy,
    run: () => playEntry(archive(), archive().currentEntry()) });
  command({ id: 'nextArchive', label: 'command.nextArchive', keys: 'Ctrl+Tab', when: () => state.archives.length > 1, asksFirst: true, run: () => {
    const at = state.archives.indexOf(archive());
    setCurrent(state.archives[(at + 1) % state.archives.length]);
  } });
}

// Dragging a splitter sets the width of the pane before it.
function mountSplitters(workspace) {
  const limits = { sidebar: [160, 420], entries: [260, 900] };
  for (const [name, [min, max]] of Object.entries(limits)) {
    const saved = getNumber(`${name}Width`, 0);
    if (saved) workspace.style.setProperty(`--${name}-width`, `${Math.max(min, Math.min(max, saved))}px`);
  }
  for (const splitter of workspace.querySelectorAll('.splitter')) {
    const name = splitter.dataset.split;
    const pane = splitter.previousElementSibling;
    const [min, max] = limits[name];
    splitter.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      splitter.setPointerCapture(event.pointerId);
      splitter.classList.add('dragging');
      const start = event.clientX;
      const width = pane.getBoundingClientRect().width;
      let current = width;
      const move = (e) => {
        current = Math.max(min, Math.min(max, width + e.clientX - start));
        workspace.style.setProperty(`--${name}-width`, `${current}px`);
      };
      const up = () => {
        splitter.classList.remove('dragging');
        splitter.removeEventListener('pointermove', move);
        splitter.removeEventListener('pointerup', up);
        setSetting(`${name}Width`, Math.round(current));
      };
      splitter.addEventListener('pointermove', move);
      splitter.addEventListener('pointerup', up);
    });
  }
}

// The open archives outlive a reload of the page (a change of language):
// they stay open in the program and are listed again, each as the user
// left it (filter, order, selected and current entry, frames, drawing), and
// the detail pane on the same tabs. Entries are kept by their paths.
function viewOf(archive) {
  const { view, entries } = archive;
  const pathOf = (index) => entries[index]?.path ?? null;
  return {
    key: archive.key,
    query: view.query,
    sort: view.sort,
    descending: view.descending,
    selected: [...view.selected].map(pathOf).filter((path) => path !== null),
    current: pathOf(view.current),
    render: view.render || null,
    sprite: view.sprite ? { entry: pathOf(view.sprite.entryIndex), selected: [...view.sprite.selected], current: view.sprite.current } : null,
  };
}

function restoreView(archive, saved) {
  const indexOf = new Map(archive.entries.map((entry) => [entry.path, entry.index]));
  const view = archive.view;
  view.query = String(saved.query || '');
  view.sort = saved.sort || 'index';
  view.descending = Boolean(saved.descending);
  view.selected = new Set((saved.selected || []).filter((path) => indexOf.has(path)).map((path) => indexOf.get(path)));
  view.current = indexOf.get(saved.current) ?? view.current;
  if (saved.render) view.render = saved.render;
  if (saved.sprite && indexOf.has(saved.sprite.entry)) {
    const current = Number(saved.sprite.current) || 0;
    view.sprite = { entryIndex: indexOf.get(saved.sprite.entry), selected: new Set(saved.sprite.selected), current, anchor: current };
  }
}

function keepSession(detail) {
  try {
    sessionStorage.setItem(SESSION_KEY, JSON.stringify({
      archives: state.archives.map(viewOf),
      current: state.current ? state.current.key : '',
      tabs: detail.chosenTabs(),
      status: keptStatus(state.archives),
    }));
  } catch (error) {
    // No session storage: a reload starts empty.
  }
}

function restoreSession(detail, list) {
  let saved = null;
  try {
    saved = JSON.parse(sessionStorage.getItem(SESSION_KEY) || 'null');
  } catch (error) {
    saved = null;
  }
  if (!saved) return;
  const archives = Array.isArray(saved.archives) ? saved.archives : [];
  if (archives.length) openPaths(archives.map((archive) => archive.key));
  restoreStatus(saved.status, state.archives);
  if (!archives.length) return;
  for (const view of archives) {
    const archive = state.archives.find((open) => open.key === view.key);
    if (archive) restoreView(archive, view);
  }
  detail.chooseTabs(saved.tabs || {});
  const current = state.archives.find((archive) => archive.key === saved.current);
  if (current) setCurrent(current, true);
  if (state.current) list.reveal(state.current.view.current);
}

function boot() {
  chooseLanguage();
  initTheme();
  registerFileCommands();
  registerExtractCommands();
  registerEditCommands();
  registerToolCommands();
  registerViewCommands();

  const workspace = document.querySelector('.workspace');
  const list = mountEntryList(document.getElementById('entries'));
  const detail = mountDetail(document.getElementById('detail'));
  registerViewPartCommands(list, detail);
  mountTitleBar(document.getElementById('titlebar'), menus());
  mountToolbar(document.getElementById('toolbar'), TOOLBAR);
  mountSidebar(document.getElementById('sidebar'));
  mountStatusBar(document.getElementById('statusbar'));
  mountSplitters(workspace);

  const showLayout = () => workspace.classList.toggle('no-archive', state.archives.length === 0);
  on('archives', showLayout);
  showLayout();
  window.addEventListener('pagehide', () => keepSession(detail));

  document.addEventListener('keydown', (event) => {
    if (dialogOpen()) return;
    if (menuOpen()) {
      if (event.key === 'Escape') closeMenu();
      return;
    }
    handleShortcut(event);
  });
  document.addEventListener('contextmenu', (event) => {
    if (!/^(INPUT|TEXTAREA)$/.test(event.target.tagName)) event.preventDefault();
  });

  window._APPCALLBACK_OPENFILES = receiveFiles;
  // The window asks before it closes: 1 closes it now; 0 keeps it open
  // while the user is asked about changes not applied yet and running work
  // (quitting.js, which has it closed once they are settled).
  window._APPCALLBACK_CLOSING = () => {
    if (!quitAsks()) return 1;
    quit();
    return 0;
  };
  restoreSession(detail, list);
  emit('archives');
  emit('archive');
  call('clientReady');
  document.body.dataset.ready = '1';
  // What the end-to-end tests and the benchmark read of the page.
  window.zanUi = { state, tasks, templates: { entries: ENTRY_TEMPLATE, frames: FRAME_TEMPLATE } };
}

boot();
