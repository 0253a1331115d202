// The detail pane: what the current entry is and what can be done with it.
// A sprite shows its frames, one frame in the viewer, its palettes and its
// facts; a sound can be played; anything else shows its facts and bytes.

import { h, fill } from './dom.js';
import { on } from './events.js';
import { icon } from './icons.js';
import { openMenu } from './menus.js';
import { state } from './archives.js';
import { menuItem, runCommand } from './commands.js';
import { formatSize, shownName, typeLabel } from './listing.js';
import { entryInfo } from './entryInfo.js';
import { frameGrid } from './frameGrid.js';
import { frameViewer } from './frameViewer.js';
import { paletteEditor } from './paletteEditor.js';
import { soundPreview } from './soundPreview.js';
import { spriteState } from './spriteState.js';
import { welcome } from './welcome.js';
import { t, tn } from './text.js';

const KIND_ICONS = { img: 'image', wav: 'music', ogg: 'music', vro: 'archive', spk: 'package', other: 'file' };
const TABS = {
  img: ['frames', 'viewer', 'palettes', 'info'],
  wav: ['sound', 'info'],
  ogg: ['sound', 'info'],
};
const TAB_ICONS = { frames: 'grid', viewer: 'image', palettes: 'palette', info: 'info', sound: 'volume' };
// Sprite versions that hold palettes (6 a list of them, 4 and 5 one).
export const PALETTE_VERSIONS = new Set([4, 5, 6]);

// The tabs of an entry: a sprite without a palette section has none to edit.
function tabsOf(entry) {
  const tabs = TABS[entry.kind];
  if (!tabs || entry.kind !== 'img' || PALETTE_VERSIONS.has(entry.version)) return tabs;
  return tabs.filter((name) => name !== 'palettes');
}

export function mountDetail(root) {
  const chosenTab = { img: 'frames', wav: 'sound', ogg: 'sound' };
  let part = null;
  let shownKey = null;
  let timer = 0;

  function dispose() {
    if (part && part.dispose) part.dispose();
    part = null;
  }

  function show(force = false) {
    const archive = state.current;
    const entry = archive ? archive.currentEntry() : null;
    const kind = entry ? entry.kind : '';
    const tab = entry ? tabOf(entry) : '';
    const key = archive ? `${archive.key}|${archive.generation}|${entry ? entry.index : -1}|${tab}|${archive.busy > 0}` : '';
    if (!force && key === shownKey) return;
    shownKey = key;
    dispose();
    if (!archive) {
      fill(root, welcome());
      return;
    }
    if (!entry) {
      fill(root, archiveSummary(archive));
      return;
    }
    const body = h('div.detail-body');
    fill(root, head(archive, entry), TABS[kind] ? tabs(entry, tab) : null, body);
    if (archive.busy && (tab !== 'info')) {
      fill(body, busyNote(archive));
      return;
    }
    part = makePart(archive, entry, tab);
    fill(body, part.element);
  }

  function makePart(archive, entry, tab) {
    const afterEdit = () => {
      archive.forget(entry);
      show(true);
    };
    if (tab === 'sound') return soundPreview({ archive, entry });
    if (tab === 'info') return entryInfo({ archive, entry });
    const frames = archive.frames(entry);
    if (!frames) return { element: problem(t('detail.noFrames'), 'alert', archive.whyNoFrames(entry)) };
    if (tab === 'palettes') return paletteEditor({ archive, entry, palettes: archive.palettes(entry), afterEdit });
    if (!frames.length) return { element: problem(t('detail.emptySprite'), 'image') };
    if (tab === 'viewer') {
      return frameViewer({ archive, entry, frames, palettes: archive.palettes(entry), afterEdit, onLeave: () => openGrid() });
    }
    return frameGrid({ archive, entry, frames, onOpen: (index) => openViewer(archive, entry, index) });
  }

  function openGrid() {
    chosenTab.img = 'frames';
    show(true);
    part?.focus?.();
  }

  function openViewer(archive, entry, index) {
    spriteState(archive, entry).current = index;
    chosenTab.img = 'viewer';
    show(true);
    part?.focus?.();
  }

  // The tab chosen for entries of this kind, where this entry has it.
  function tabOf(entry) {
    const tabs = tabsOf(entry);
    if (!tabs) return 'info';
    return tabs.includes(chosenTab[entry.kind]) ? chosenTab[entry.kind] : tabs[0];
  }

  function tabs(entry, active) {
    return h('div.tabs', { attrs: { role: 'tablist' } }, tabsOf(entry).map((name) => h(`button${name === active ? '.active' : ''}`, {
      type: 'button',
      attrs: { role: 'tab', 'aria-selected': name === active ? 'true' : 'false' },
      onclick: () => {
        chosenTab[entry.kind] = name;
        show();
        // The keys of the chosen view (arrows through frames) work at once.
        part?.focus?.();
      },
    }, icon(TAB_ICONS[name], 15), t(`tab.${name}`))));
  }

  // Changes that come in a burst (keys held down) are shown once a frame.
  function schedule() {
    if (timer) return;
    timer = requestAnimationFrame(() => {
      timer = 0;
      show();
    });
  }
  on('archive', schedule);
  on('selection', schedule);
  on('archives', schedule);
  show();

  return {
    // Opens the current entry the way its kind suggests.
    openCurrent() {
      const archive = state.current;
      const entry = archive?.currentEntry();
      if (!entry) return;
      if (entry.kind === 'img') {
        openViewer(archive, entry, spriteState(archive, entry).current);
      } else if (entry.kind === 'wav' || entry.kind === 'ogg') {
        chosenTab[entry.kind] = 'sound';
        show();
        part?.play?.();
      } else {
        show();
      }
    },
    currentTab() {
      const entry = state.current?.currentEntry();
      return entry ? tabOf(entry) : 'info';
    },
    // The tab chosen for each kind of entry, to keep across a reload.
    chosenTabs: () => ({ ...chosenTab }),
    chooseTabs(tabs) {
      for (const kind of Object.keys(chosenTab)) {
        if (typeof tabs[kind] === 'string' && TABS[kind].includes(tabs[kind])) chosenTab[kind] = tabs[kind];
      }
    },
  };
}

function head(archive, entry) {
  const badges = [h('span.badge.accent', { text: typeLabel(entry) || t('detail.data') }),
    h('span.badge', { text: formatSize(entry.size) })];
  if (entry.kind === 'img' && !archive.busy) {
    const frames = archive.frames(entry);
    if (frames) badges.push(h('span.badge', { text: tn('detail.frames', frames.length) }));
    const palettes = archive.palettes(entry);
    if (palettes.length) badges.push(h('span.badge', { text: tn('detail.palettes', palettes.length) }));
  }
  if (entry.shared) badges.push(h('span.badge', { text: t('detail.shared'), title: t('detail.sharedHint') }));
  if (entry.password) badges.push(h('span.badge.warn', null, icon('lock', 12), t('detail.locked')));
  const more = h('button.icon-button', { type: 'button', title: t('detail.more') }, icon('more'));
  more.addEventListener('click', () => openMenu(more, [
    menuItem('extractEntries'),
    entry.kind === 'img' ? menuItem('extractFrames') : null,
    entry.kind === 'img' ? menuItem('extractGif') : null,
    'line',
    menuItem('rename'),
    menuItem('replace'),
    entry.kind === 'img' ? menuItem('importPng') : null,
    entry.kind === 'img' ? menuItem('mergeSprites') : null,
    'line',
    menuItem('delete'),
  ]));
  const primary = entry.kind === 'img'
    ? h('button.button.small', { type: 'button', onclick: () => runCommand('extractFrames') }, icon('extract'), t('detail.extractFrames'))
    : h('button.button.small', { type: 'button', onclick: () => runCommand('extractEntries') }, icon('extract'), t('detail.extract'));
  return h('div.detail-head', null,
    h(`div.kind.${entry.kind}`, null, icon(KIND_ICONS[entry.kind] || 'file')),
    h('div.titles', null, h('div.title', { text: shownName(entry), title: entry.path }),
      h('div.meta', null, h('span.path', { text: entry.folder || t('detail.topLevel'), title: entry.path }), badges)),
    h('div.detail-actions', null, primary, more));
}

function archiveSummary(archive) {
  const sprites = archive.entries.filter((entry) => entry.kind === 'img').length;
  const sounds = archive.entries.filter((entry) => entry.kind === 'wav' || entry.kind === 'ogg').length;
  const bytes = archive.entries.reduce((sum, entry) => sum + entry.size, 0);
  return h('div.empty', null,
    h('div.big-icon', null, icon(archive.lone ? 'image' : 'archive')),
    h('div.title', { text: archive.name }),
    h('div.hint.selectable', { text: archive.key }),
    h('div', { style: { display: 'flex', gap: '6px', flexWrap: 'wrap', justifyContent: 'center' } },
      h('span.badge', { text: tn('summary.entries', archive.entries.length) }),
      h('span.badge', { text: tn('summary.sprites', sprites) }),
      h('span.badge', { text: tn('summary.sounds', sounds) }),
      h('span.badge', { text: formatSize(bytes) })),
    h('div.hint', { text: t('summary.hint') }),
    h('div.actions', null,
      h('button.button', { type: 'button', onclick: () => runCommand('extractAll') }, icon('extract'), t('command.extractAll'))));
}

function busyNote(archive) {
  return h('div.empty', null, h('div.big-icon', null, icon('tasks')), h('div.title', { text: t('detail.busy') }),
    h('div.hint', { text: t('detail.busyHint', { name: archive.name }) }));
}

// What stands in a part that cannot be shown, and why (when it is known).
function problem(text, iconName = 'alert', why = '') {
  return h('div.empty', null, h('div.big-icon', null, icon(iconName)), h('div.title', { text }),
    why ? h('div.hint.selectable', { text: why }) : null);
}
