// What the interface remembers between runs, kept in the program's private
// option store under "Zan_Carvester/ui/..." and saved shortly after a change.

import { call } from './native.js';

const PREFIX = 'Zan_Carvester/ui/';
const RECENT_LIMIT = 12;
let saveTimer = 0;

export function getSetting(name, fallback = '') {
  const value = call('getOption', PREFIX + name);
  return typeof value === 'string' ? value : fallback;
}

export function setSetting(name, value) {
  if (call('setOption', PREFIX + name, String(value)) !== true) return false;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => call('saveOption'), 400);
  return true;
}

export function getNumber(name, fallback) {
  const value = Number(getSetting(name, ''));
  return Number.isFinite(value) && getSetting(name, '') !== '' ? value : fallback;
}

export function recentFiles() {
  return getSetting('recent').split('\n').filter(Boolean);
}

export function rememberFile(path) {
  const list = [path, ...recentFiles().filter((item) => item !== path)].slice(0, RECENT_LIMIT);
  setSetting('recent', list.join('\n'));
}

export function forgetFile(path) {
  setSetting('recent', recentFiles().filter((item) => item !== path).join('\n'));
}

export function clearRecentFiles() {
  setSetting('recent', '');
}
