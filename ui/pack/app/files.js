// The system's file and folder dialogs, each starting in the folder used
// last for the same purpose, or else in the folder any dialog chose last:
// a dialog used for the first time opens where the user was working, not
// where the program was started.

import { call } from './native.js';
import { splitPath } from './listing.js';
import { getSetting, setSetting } from './settings.js';

const LAST_FOLDER = 'lastFolder';

function startFolder(setting) {
  return (setting && getSetting(setting)) || getSetting(LAST_FOLDER);
}

// folder: the chosen folder, or the folder of the chosen file.
function remember(setting, path, folder = splitPath(path).folder || path) {
  if (!path) return;
  if (setting) setSetting(setting, folder);
  setSetting(LAST_FOLDER, folder);
}

// One file (or several with multiple), or null when the dialog was
// cancelled. filter: "Description|*.a;*.b|All files|*".
export function chooseFile({ filter = '', setting = 'openFolder', multiple = false } = {}) {
  const answer = call('fileDialog', multiple ? 'MULTIOPEN' : 'OPEN', '', startFolder(setting), filter, '', null);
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
  const answer = call('fileDialog', 'SAVE', name, startFolder(setting), filter, extension, null);
  if (typeof answer !== 'string' || !answer) return null;
  remember(setting, answer);
  return answer;
}

export function chooseFolder({ title = '', start = '', setting = 'extractFolder' } = {}) {
  const answer = call('folderDialog', title, start || startFolder(setting), null);
  if (typeof answer !== 'string' || !answer) return null;
  remember(setting, answer, answer);
  return answer;
}

// Joins a folder and a name with one '/'.
export function joinPath(folder, name) {
  if (!folder) return name;
  return /[\\/]$/.test(folder) ? folder + name : `${folder}/${name}`;
}
