// Light or dark: the desktop's preference, followed as it changes, unless
// the user pinned one in the View menu.

import { getSetting, setSetting } from './settings.js';

let query = null;
let choice = 'auto';

function apply() {
  const theme = choice === 'auto' ? (query && query.matches ? 'light' : 'dark') : choice;
  document.documentElement.dataset.theme = theme;
}

export function initTheme() {
  choice = getSetting('theme', 'auto');
  query = window.matchMedia('(prefers-color-scheme: light)');
  query.addEventListener('change', apply);
  apply();
}

export function themeChoice() {
  return choice;
}

export function setThemeChoice(value) {
  choice = ['light', 'dark'].includes(value) ? value : 'auto';
  setSetting('theme', choice);
  apply();
}
