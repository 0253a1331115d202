// What the window shows before anything is open.

import { h } from './dom.js';
import { icon } from './icons.js';
import { runCommand } from './commands.js';
import { t } from './text.js';

const SHORTCUTS = [
  ['Ctrl+O', 'welcome.keyOpen'],
  ['Ctrl+F', 'welcome.keyFind'],
  ['Ctrl+E', 'welcome.keyExtract'],
  ['F2 / Delete', 'welcome.keyEdit'],
  ['← →', 'welcome.keyFrames'],
  ['F1', 'welcome.keyHelp'],
];

export function welcome() {
  return h('div.welcome', null, h('div.card', null,
    h('div', null, h('h1', { text: t('welcome.title') }), h('p', { text: t('welcome.text') })),
    h('div.drop', null,
      icon('folderOpen'),
      h('div', { text: t('welcome.drop') }),
      h('div.actions', null,
        h('button.button.primary', { type: 'button', onclick: () => runCommand('open') }, icon('folderOpen'), t('command.open')),
        h('button.button', { type: 'button', onclick: () => runCommand('newArchive') }, icon('filePlus'), t('command.newArchive')))),
    h('div.shortcuts', null, SHORTCUTS.map(([keys, text]) => [h('span', null, h('span.kbd', { text: keys })), h('span', { text: t(text) })]))));
}
