// The actions of the interface under one name each, shared by the menus,
// the toolbar, the context menus and the keyboard.
//
// command({ id, label, icon, keys, when, run, asksFirst }): label is a text
// key; keys a shortcut such as "Ctrl+Shift+E", "Delete" or "F2"; when()
// tells whether the action applies now; asksFirst: the action leaves the
// entry in view or rewrites its archive, so changes not applied yet are
// asked about before it runs (unapplied.js).

import { t } from './text.js';
import { confirmLeave } from './unapplied.js';

const commands = new Map();

export function command(action) {
  commands.set(action.id, action);
}

export function isEnabled(id) {
  const action = commands.get(id);
  return Boolean(action) && (!action.when || Boolean(action.when()));
}

export function runCommand(id) {
  const action = commands.get(id);
  if (!action || !isEnabled(id)) return false;
  Promise.resolve(action.asksFirst ? confirmLeave() : true)
    .then((go) => (go ? action.run() : undefined))
    .catch((error) => console.error(`${id} failed`, error));
  return true;
}

export function labelOf(id) {
  const action = commands.get(id);
  return action ? t(action.label) : id;
}

// A menu item (menus.js) for the command.
export function menuItem(id, overrides = {}) {
  const action = commands.get(id);
  if (!action) return null;
  return {
    label: t(action.label),
    icon: action.icon,
    keys: (Array.isArray(action.keys) ? action.keys[0] : action.keys) || '',
    disabled: () => !isEnabled(id),
    run: () => runCommand(id),
    danger: action.danger,
    ...overrides,
  };
}

function keysOf(event) {
  const parts = [];
  if (event.ctrlKey || event.metaKey) parts.push('Ctrl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  let key = event.key;
  if (key === ' ') key = 'Space';
  else if (key.length === 1) key = key.toUpperCase();
  parts.push(key);
  return parts.join('+');
}

// What a text field does with a key itself.
const FIELD_KEYS = new Set(['Ctrl+A', 'Ctrl+C', 'Ctrl+V', 'Ctrl+X', 'Ctrl+Z', 'Ctrl+Y', 'Ctrl+Shift+Z']);

// Runs the command bound to a key press that no part of the page took for
// itself. In text fields only shortcuts with Ctrl, Alt or a function key
// count, and not the field's own keys.
export function handleShortcut(event) {
  if (event.defaultPrevented) return false;
  const keys = keysOf(event);
  const inField = /^(INPUT|TEXTAREA|SELECT)$/.test(event.target.tagName || '');
  if (inField && FIELD_KEYS.has(keys)) return false;
  for (const action of commands.values()) {
    const bound = Array.isArray(action.keys) ? action.keys : [action.keys];
    if (!bound.includes(keys)) continue;
    if (inField && !/^(Ctrl|Alt)\+|^F\d+$/.test(keys)) continue;
    if (!isEnabled(action.id)) continue;
    event.preventDefault();
    runCommand(action.id);
    return true;
  }
  return false;
}
