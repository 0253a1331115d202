// The status line's message and the short notices in the corner. Errors
// keep the program's reason in the text, so the user sees why. A message
// may be words (text.js): shown in the language of the moment, it is said
// again in the new one when the page is reloaded for another language.
//
// A message about an archive belongs to it: the status line shows it while
// that archive is the one shown, not while another is, and shows it again
// when the user comes back to the archive, until a newer message about the
// same archive takes its place (or the archive is closed). A message about
// no archive in particular (the tools, files that could not be opened) is
// shown whichever archive is shown. The notices in the corner show every
// message as it comes, so a task that ends on another archive is still
// heard of.

import { afterPaint, h, layers } from './dom.js';
import { emit } from './events.js';
import { icon } from './icons.js';
import { reviveMessage } from './reasons.js';

// What the status line shows.
export const status = { text: '', tone: '' };

const NONE = { text: '', tone: '' };
let general = NONE;
const byArchive = new WeakMap();
let shownArchive = null;

function show(message) {
  status.text = message.text;
  status.tone = message.tone;
  emit('status');
}

// archive: the open archive the message is about, or null.
export function showStatus(text, tone = '', archive = null) {
  const message = { text, tone };
  if (archive) byArchive.set(archive, message);
  else general = message;
  if (!archive || archive === shownArchive) show(message);
}

// The archive the user now looks at (null for none): the status line shows
// its message, or else the last message about no archive.
export function showArchiveStatus(archive) {
  if (archive === shownArchive) return;
  shownArchive = archive;
  show((archive && byArchive.get(archive)) || general);
}

// The messages as kept over a reload of the page: the one about no archive
// and those of the open archives, by their keys.
export function keptStatus(archives) {
  const kept = (message) => ({ message: message.text, tone: message.tone });
  return {
    general: kept(general),
    archives: archives.filter((archive) => byArchive.has(archive))
      .map((archive) => ({ key: archive.key, ...kept(byArchive.get(archive)) })),
  };
}

// Puts kept messages back, each with its archive among those open again; the
// one about no archive unless a newer one has been said since.
export function restoreStatus(kept, archives) {
  if (!kept || typeof kept !== 'object') return;
  const revive = (message) => ({ text: reviveMessage(message.message), tone: typeof message.tone === 'string' ? message.tone : '' });
  for (const item of Array.isArray(kept.archives) ? kept.archives : []) {
    const archive = archives.find((open) => open.key === item.key);
    const message = revive(item);
    if (archive && message.text) showStatus(message.text, message.tone, archive);
  }
  const message = kept.general ? revive(kept.general) : NONE;
  if (message.text && general === NONE) showStatus(message.text, message.tone);
}

let stack = null;

export function toast(text, tone = '') {
  if (!stack || !stack.isConnected) {
    stack = h('div.toast-stack');
    layers().append(stack);
  }
  const note = h(`div.toast${tone ? `.${tone}` : ''}`, { attrs: { role: tone === 'error' ? 'alert' : 'status' } },
    icon({ error: 'error', ok: 'check', warn: 'alert' }[tone] || 'info', 17),
    h('div.text', { text }));
  stack.append(note);
  const timer = setTimeout(() => note.remove(), tone === 'error' ? 9000 : 4500);
  note.addEventListener('click', () => {
    clearTimeout(timer);
    note.remove();
  });
}

export function reportError(text, archive = null) {
  showStatus(text, 'error', archive);
  toast(text, 'error');
}

export function reportDone(text, archive = null) {
  showStatus(text, 'ok', archive);
  toast(text, 'ok');
}

// Work that ended without failing but did not do what it was for (nothing
// was written): said as a warning, never as a success.
export function reportWarning(text, archive = null) {
  showStatus(text, 'warn', archive);
  toast(text, 'warn');
}

// Says what is about to happen and lets the page paint it before a call
// that holds the page until the program has done the work (the immediate
// edits rewrite the archive within the call).
export function announce(text, archive = null) {
  showStatus(text, '', archive);
  return afterPaint();
}
