// The status line's message and the short notices in the corner. Errors
// keep the program's reason in the text, so the user sees why. A message
// may be words (text.js): shown in the language of the moment, it is said
// again in the new one when the page is reloaded for another language.

import { afterPaint, h, layers } from './dom.js';
import { emit } from './events.js';
import { icon } from './icons.js';
import { reviveMessage } from './reasons.js';

export const status = { text: '', tone: '' };

export function showStatus(text, tone = '') {
  status.text = text;
  status.tone = tone;
  emit('status');
}

// The status line as kept over a reload of the page, and put back.
export function keptStatus() {
  return { message: status.text, tone: status.tone };
}

export function restoreStatus(kept) {
  const message = kept ? reviveMessage(kept.message) : '';
  if (message) showStatus(message, typeof kept.tone === 'string' ? kept.tone : '');
}

let stack = null;

export function toast(text, tone = '') {
  if (!stack || !stack.isConnected) {
    stack = h('div.toast-stack');
    layers().append(stack);
  }
  const note = h(`div.toast${tone ? `.${tone}` : ''}`, { attrs: { role: tone === 'error' ? 'alert' : 'status' } },
    icon(tone === 'error' ? 'error' : tone === 'ok' ? 'check' : 'info', 17),
    h('div.text', { text }));
  stack.append(note);
  const timer = setTimeout(() => note.remove(), tone === 'error' ? 9000 : 4500);
  note.addEventListener('click', () => {
    clearTimeout(timer);
    note.remove();
  });
}

export function reportError(text) {
  showStatus(text, 'error');
  toast(text, 'error');
}

export function reportDone(text) {
  showStatus(text, 'ok');
  toast(text, 'ok');
}

// Says what is about to happen and lets the page paint it before a call
// that holds the page until the program has done the work (the immediate
// edits rewrite the archive within the call).
export function announce(text) {
  showStatus(text);
  return afterPaint();
}
