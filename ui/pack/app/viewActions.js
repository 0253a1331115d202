// The View and Help menus: light or dark, the language, the keyboard
// shortcuts and what the program is.

import { h } from './dom.js';
import { call } from './native.js';
import { command } from './commands.js';
import { dialog } from './dialogs.js';
import { getSetting, setSetting } from './settings.js';
import { setThemeChoice, themeChoice } from './theme.js';
import { confirmLeave } from './unapplied.js';
import { hasText, t } from './text.js';

// The keys as their caps read, in every language (Ctrl, Shift, Space, F2,
// Delete); a click, which is no key, is said in the interface's language.
export const SHORTCUTS = [
  ['Ctrl+O', 'command.open'],
  ['Ctrl+N', 'command.newArchive'],
  ['Ctrl+W', 'command.close'],
  ['Ctrl+F', 'command.find'],
  ['↑ ↓  PgUp PgDn  Home End', 'help.moveInList'],
  ['help.keysSelect', 'help.select'],
  ['Ctrl+A', 'command.selectAll'],
  ['Enter', 'command.openEntry'],
  ['Ctrl+E', 'command.extractEntries'],
  ['Ctrl+Shift+E', 'command.extractFrames'],
  ['Ctrl+G', 'command.extractGif'],
  ['F2', 'command.rename'],
  ['Delete', 'command.delete'],
  ['Ctrl+I', 'command.importPng'],
  ['← →  Home End', 'help.frames'],
  ['Space', 'help.play'],
  ['+ −  0  1', 'help.zoom'],
  ['Esc', 'help.escape'],
];

function showShortcuts() {
  return dialog({
    title: t('help.shortcuts'),
    icon: 'keyboard',
    size: 'wide',
    content: h('div', { style: { display: 'grid', gridTemplateColumns: 'auto 1fr', gap: '7px 18px', alignItems: 'center' } },
      SHORTCUTS.map(([keys, text]) => [h('span', null, h('span.kbd', { text: hasText(keys) ? t(keys) : keys })),
        h('span', { text: t(text) })])),
    buttons: [{ label: t('button.close'), value: true, kind: 'primary' }],
  });
}

function showAbout() {
  const version = call('version');
  return dialog({
    title: t('help.about'),
    icon: 'info',
    content: [h('p', { text: t('help.aboutText') }),
      h('p.muted', { text: t('help.version', { version: version === undefined ? '?' : String(version) }) })],
    buttons: [{ label: t('button.close'), value: true, kind: 'primary' }],
  });
}

// Changing the language draws the page again; the open archives stay open
// in the program and come back as they were (main.js keeps them across the
// reload), but changes not applied yet would not: they are asked about.
async function setLanguageChoice(value) {
  if (!(await confirmLeave())) return;
  setSetting('language', value);
  call('saveOption');
  location.reload();
}

export function viewMenu() {
  return [
    { title: t('menu.theme') },
    ...['auto', 'light', 'dark'].map((value) => ({
      label: t(`theme.${value}`),
      checked: themeChoice() === value,
      icon: value === 'light' ? 'sun' : value === 'dark' ? 'moon' : 'globe',
      run: () => setThemeChoice(value),
    })),
    'line',
    { title: t('menu.language') },
    ...[['auto', t('language.auto')], ['en', 'English'], ['zh', '中文']].map(([value, label]) => ({
      label,
      icon: value === 'auto' ? 'globe' : null,
      checked: getSetting('language', 'auto') === value,
      run: () => setLanguageChoice(value),
    })),
  ];
}

export function registerViewCommands() {
  command({ id: 'shortcuts', label: 'help.shortcuts', icon: 'keyboard', keys: 'F1', run: showShortcuts });
  command({ id: 'about', label: 'help.about', icon: 'info', run: showAbout });
}
