// The system's file and folder dialogs, each starting in the folder used
// last for the same purpose.

import { call } from './native.js';
import { splitPath } from './listing.js';
import { getSetting, setSetting } from './settings.js';

function remember(setting, path) {
  if (setting && path) setSetting(setting, splitPath(path).folder || path);
}

// One file (or several with multiple), or null when the dialog was
// cancelled. filter: "Description|*.a;*.b|All files|*".
export function chooseFile({ filter = '', setting = 'openFolder', multiple = false } = {}) {
  const answer = call('fileDialog', multiple ? 'MULTIOPEN' : 'OPEN', '', getSetting(setting), filter, '', null);
  if (multiple) {
    const list = Array.isArray(answer) ? answer.filter((p) => typeof p === 'string' && p) : (typeof answer === 'string' && answer ? [answer] : []);
    if (list.length) remember(setting, list[0]);
    return list.length ? list : null;
  }
  if (typeof answer !== 'string' || !answer) return null;
  remember(setting, answer);
  return answer;
}

export function chooseSaveFile({ filter = '', name = '', extension = '', setting = 'saveFolder' } = {}) {
  const answer = call('fileDialog', 'SAVE', name, getSetting(setting), filter, extension, null);
  if (typeof answer !== 'string' || !answer) return null;
  remember(setting, answer);
  return answer;
}

export function chooseFolder({ title = '', start = '', setting = 'extractFolder' } = {}) {
  const answer = call('folderDialog', title, start || getSetting(setting), null);
  if (typeof answer !== 'string' || !answer) return null;
  if (setting) setSetting(setting, answer);
  return answer;
}

// Joins a folder and a name with one '/'.
export function joinPath(folder, name) {
  if (!folder) return name;
  return /[\\/]$/.test(folder) ? folder + name : `${folder}/${name}`;
}
