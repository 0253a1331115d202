// Changes made to the entry in view and not written yet: palette colours
// (the palette editor gathers them per palette, since every write rebuilds
// the archive) and a key point moved in the viewer. They are kept here, not
// in the views, so that a view drawn again (another tab, the archive busy
// for a while) still shows them, and so that leaving the entry, its archive
// or the program first asks what becomes of them: apply, discard, or stay.
//
// Only one entry holds changes at a time: nothing leaves it without asking.

import { call } from './native.js';
import { entryRef } from './archives.js';
import { h } from './dom.js';
import { dialog } from './dialogs.js';
import { emit } from './events.js';
import { frameList } from './listing.js';
import { callReason } from './reasons.js';
import { spriteState } from './spriteState.js';
import { announce, reportDone, reportError } from './status.js';
import { t, words } from './text.js';

// { archive, entry, palettes: Map(index -> colours), keyPoint } or null.
// keyPoint: { frame, x, y, width, height, from: { x, y, width, height },
// several } where from is the frame's own key point and several moves every
// selected frame by the same amount instead.
let drafts = null;
let asking = null;

function held(archive, entry) {
  return drafts && drafts.archive === archive && drafts.entry.path === entry.path ? drafts : null;
}

function holder(archive, entry) {
  if (!held(archive, entry)) drafts = { archive, entry, palettes: new Map(), keyPoint: null };
  return drafts;
}

function forgetIfEmpty() {
  if (drafts && !drafts.palettes.size && !drafts.keyPoint) drafts = null;
}

// The changed colours of palette index of the entry, or undefined.
export function paletteDraft(archive, entry, index) {
  return held(archive, entry)?.palettes.get(index);
}

// colours: the palette as it is to be written; null forgets the change.
export function setPaletteDraft(archive, entry, index, colours) {
  if (colours) holder(archive, entry).palettes.set(index, colours);
  else held(archive, entry)?.palettes.delete(index);
  forgetIfEmpty();
}

// After palette index was removed from the entry: the changes of the
// palettes behind it move up with them.
export function removePaletteDraft(archive, entry, index) {
  const own = held(archive, entry);
  if (!own) return;
  own.palettes = new Map([...own.palettes].filter(([i]) => i !== index).map(([i, colours]) => [i > index ? i - 1 : i, colours]));
  forgetIfEmpty();
}

export function keyPointDraft(archive, entry) {
  return held(archive, entry)?.keyPoint || null;
}

export function setKeyPointDraft(archive, entry, point) {
  if (point) holder(archive, entry).keyPoint = point;
  else if (held(archive, entry)) drafts.keyPoint = null;
  forgetIfEmpty();
}

// Whether changes wait to be applied: anywhere, or in the archive given.
export function hasUnapplied(archive = null) {
  return Boolean(drafts) && (!archive || drafts.archive === archive);
}

// Writes the palette; answers the program's answer (true when written).
export function writePalette(archive, entry, index, colours) {
  return call('zanka_ModifyPalette', archive.key, entryRef(entry), index, colours);
}

// Writes the key point of one frame, or moves every selected frame by the
// change; answers the program's answer (true when written).
export function writeKeyPoint(archive, entry, point) {
  const { from } = point;
  if (!point.several) {
    return call('zanka_ModifyCoords', archive.key, entryRef(entry), String(point.frame),
      point.x, point.y, point.width, point.height, 'XYWH');
  }
  const list = frameList(spriteState(archive, entry).selected);
  const moved = call('zanka_ModifyCoords', archive.key, entryRef(entry), list, point.x - from.x, point.y - from.y, 0, 0, 'XYR');
  if (moved !== true || (point.width === from.width && point.height === from.height)) return moved;
  return call('zanka_ModifyCoords', archive.key, entryRef(entry), list, 0, 0, point.width, point.height, 'WH');
}

// What the views show of the entry after a write.
function written(archive, entry) {
  archive.forget(entry);
  emit('selection');
}

// Writes every change; what could not be written stays, and the answer is
// false then (with the reason in the status line).
async function applyUnapplied() {
  if (!drafts) return true;
  const { archive, entry } = drafts;
  // A task holds the archive: a write now would hold the page until the
  // task lets go, and then fail.
  if (archive.busy) {
    reportError(words('unapplied.busy', { name: archive.name }), archive);
    return false;
  }
  await announce(words('status.saving', { name: archive.name }), archive);
  for (const [index, colours] of [...drafts.palettes]) {
    const result = writePalette(archive, entry, index, colours);
    if (result !== true) {
      reportError(words('palette.failed', { action: words('palette.applyAction'), reason: callReason(result) }), archive);
      written(archive, entry);
      return false;
    }
    setPaletteDraft(archive, entry, index, null);
  }
  const point = keyPointDraft(archive, entry);
  if (point) {
    const result = writeKeyPoint(archive, entry, point);
    if (result !== true) {
      reportError(words('viewer.keyPointFailed', { reason: callReason(result) }), archive);
      written(archive, entry);
      return false;
    }
    setKeyPointDraft(archive, entry, null);
  }
  reportDone(words('unapplied.applied', { name: entry.name }), archive);
  written(archive, entry);
  return true;
}

function discardUnapplied() {
  drafts = null;
  emit('selection');
}

function changeNames() {
  const names = [...drafts.palettes.keys()].sort((a, b) => a - b).map((index) => t('unapplied.palette', { number: index + 1 }));
  if (drafts.keyPoint) names.push(t('unapplied.keyPoint', { number: drafts.keyPoint.frame + 1 }));
  return names;
}

// Before the entry with changes is left: answers true when nothing waits,
// or once the user had the changes applied or discarded; false when the
// user stays (or applying failed). A second ask while one is open stays.
export function confirmLeave() {
  if (!drafts) return Promise.resolve(true);
  if (asking) return Promise.resolve(false);
  asking = dialog({
    title: t('unapplied.title', { name: drafts.entry.name }),
    icon: 'alert',
    tone: 'warn',
    content: [h('p', { text: t('unapplied.text', { entry: drafts.entry.path }) }),
      h('div.name-list', null, changeNames().map((name) => h('div', { text: name })))],
    buttons: [
      { label: t('unapplied.stay'), value: null },
      { label: t('unapplied.discard'), value: 'discard' },
      { label: t('unapplied.apply'), value: 'apply', kind: 'primary' },
    ],
  }).then(async (answer) => {
    if (answer === 'discard') {
      discardUnapplied();
      return true;
    }
    return answer === 'apply' ? applyUnapplied() : false;
  }).finally(() => {
    asking = null;
  });
  return asking;
}
