// Modal dialogs drawn by the page: confirmations, messages, one-line
// questions and the forms of the actions. Each answers a promise; Escape
// and the close button answer null, Enter presses the default button.

import { h, layers } from './dom.js';
import { icon } from './icons.js';
import { t } from './text.js';

let openCount = 0;

export function dialogOpen() {
  return openCount > 0;
}

// options:
//   title, icon, tone ('danger' | 'warn'), size ('wide' | 'huge')
//   content: node or array of nodes
//   buttons: [{ label, value, kind: 'primary' | 'danger' | 'ghost', left,
//            default }]; the button marked default, else the first primary
//            or danger button, is the default: it has the focus (unless a
//            field takes it) and Enter presses it
//   accept(value): called before closing with a non-null value; false keeps
//            the dialog open (a form that is not valid yet); a promise of
//            false too (work done before closing, which may fail), the
//            dialog's buttons waiting meanwhile
//   opened(close, box): called once the dialog is in the page
export function dialog(options) {
  return new Promise((resolve) => {
    const previousFocus = document.activeElement;
    const buttons = options.buttons || [{ label: t('button.ok'), value: true, kind: 'primary' }];
    const fallback = buttons.find((b) => b.default) || buttons.find((b) => b.kind === 'primary' || b.kind === 'danger');
    let closed = false;
    let accepting = false;

    const end = (value) => {
      closed = true;
      openCount--;
      overlay.remove();
      if (previousFocus && previousFocus.isConnected) previousFocus.focus();
      resolve(value ?? null);
    };
    const close = (value) => {
      if (closed || accepting) return;
      if (value === null || value === undefined || !options.accept) {
        end(value);
        return;
      }
      const accepted = options.accept(value);
      if (!(accepted instanceof Promise)) {
        if (accepted !== false) end(value);
        return;
      }
      accepting = true;
      buttonNodes.forEach((node) => { node.disabled = true; });
      accepted.then((ok) => {
        accepting = false;
        buttonNodes.forEach((node) => { node.disabled = false; });
        if (ok !== false) end(value);
      });
    };

    const buttonNodes = buttons.map((b) => h(`button.button${b.kind ? `.${b.kind}` : ''}`, {
      type: 'button',
      text: b.label,
      dataset: { default: b === fallback ? '1' : '' },
      onclick: () => close(typeof b.value === 'function' ? b.value() : b.value),
    }));
    const left = buttonNodes.filter((node, i) => buttons[i].left);
    const right = buttonNodes.filter((node, i) => !buttons[i].left);

    const box = h(`div.dialog${options.size ? `.${options.size}` : ''}`, { attrs: { role: 'dialog', 'aria-modal': 'true' } },
      h('header', null,
        options.icon ? h(`div.icon-badge${options.tone ? `.${options.tone}` : ''}`, null, icon(options.icon, 17)) : null,
        h('h3', { text: options.title || '' })),
      h('div.body', null, options.content || []),
      h('footer', null, left.length ? h('div.left', null, left) : null, right));

    const overlay = h('div.overlay', null, box);
    overlay.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close(null);
      } else if (event.key === 'Enter' && !event.shiftKey && event.target.tagName !== 'TEXTAREA' &&
                 event.target.tagName !== 'BUTTON' && fallback) {
        event.preventDefault();
        event.stopPropagation();
        box.querySelector('button[data-default="1"]').click();
      } else if (event.key === 'Tab') {
        trapFocus(box, event);
      }
      event.stopPropagation();
    });
    overlay.addEventListener('pointerdown', (event) => {
      if (event.target === overlay) event.preventDefault();
    });

    openCount++;
    layers().append(overlay);
    const first = box.querySelector('[autofocus]') || box.querySelector('input, select, textarea') ||
        box.querySelector('button[data-default="1"]') || buttonNodes[0];
    if (first) first.focus();
    if (options.opened) options.opened(close, box);
  });
}

function trapFocus(box, event) {
  const focusable = [...box.querySelectorAll('button, input, select, textarea, [tabindex]')]
    .filter((node) => !node.disabled && node.offsetParent !== null && node.tabIndex >= 0);
  if (!focusable.length) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}

// A message with one button.
export function message({ title, text, tone, iconName }) {
  return dialog({
    title,
    icon: iconName || (tone === 'danger' ? 'error' : tone === 'warn' ? 'alert' : 'info'),
    tone,
    content: h('p.selectable', { text }),
    buttons: [{ label: t('button.ok'), value: true, kind: 'primary' }],
  });
}

// Asks before a change that cannot be undone. names (optional) are listed
// as text. Cancel is the default: Enter, or a key pressed by mistake, loses
// nothing.
export async function confirm({ title, text, confirmLabel, danger = false, names = [] }) {
  const content = [h('p', { text })];
  if (names.length) {
    const shown = names.slice(0, 200).map((name) => h('div', { text: name, title: name }));
    if (names.length > shown.length) shown.push(h('div.muted', { text: t('dialog.more', { count: names.length - shown.length }) }));
    content.push(h('div.name-list', null, shown));
  }
  const answer = await dialog({
    title,
    icon: danger ? 'trash' : 'alert',
    tone: danger ? 'danger' : 'warn',
    content,
    buttons: [
      { label: t('button.cancel'), value: null, default: true },
      { label: confirmLabel || t('button.ok'), value: true, kind: danger ? 'danger' : 'primary' },
    ],
  });
  return answer === true;
}

// One line of text. validate(text) answers an error message or ''.
// submit(text), when given, does the work with the text before the dialog
// closes and answers a promise of '' when it was done, else of why not: the
// dialog then stays open with the text and the reason.
export function promptText({ title, label, value = '', hint = '', confirmLabel, validate, submit, iconName = 'edit' }) {
  const input = h('input.field', { type: 'text', value, spellcheck: false, attrs: { autofocus: true } });
  const error = h('div.error');
  const showProblem = (problem) => {
    error.textContent = problem || '';
    input.classList.toggle('invalid', Boolean(problem));
    return !problem;
  };
  const valid = () => showProblem(validate ? validate(input.value) : '');
  const check = () => {
    if (!valid()) return false;
    return submit ? submit(input.value).then((problem) => showProblem(problem)) : true;
  };
  input.addEventListener('input', () => { if (error.textContent) valid(); });
  return dialog({
    title,
    icon: iconName,
    content: h('div.form', null, h('div.row', null, label ? h('label', { text: label }) : null, input,
      hint ? h('div.hint', { text: hint }) : null, error)),
    buttons: [
      { label: t('button.cancel'), value: null },
      { label: confirmLabel || t('button.ok'), value: () => input.value, kind: 'primary' },
    ],
    accept: () => check(),
    opened: () => {
      input.focus();
      const dot = value.lastIndexOf('.');
      const slash = Math.max(value.lastIndexOf('/'), value.lastIndexOf('\\'));
      input.setSelectionRange(slash + 1, dot > slash + 1 ? dot : value.length);
    },
  });
}

// A dialog of a form: Cancel and a confirming button that closes it only
// when check() finds no problem (the problem is shown under the form).
// Answers value() when confirmed, null when cancelled.
export function formDialog({ title, iconName, size, content, confirmLabel, check = () => '', value = () => true }) {
  const error = h('div.error');
  return dialog({
    title,
    icon: iconName,
    size,
    content: [content, error].flat(),
    buttons: [
      { label: t('button.cancel'), value: null },
      { label: confirmLabel, value, kind: 'primary' },
    ],
    accept: () => {
      const problem = check() || '';
      error.textContent = problem;
      return !problem;
    },
  });
}

// A path typed or chosen with a dialog: choose(current) answers the chosen
// path or null.
export function pathField({ value = '', placeholder = '', choose }) {
  const input = h('input.field', { type: 'text', spellcheck: false, value, placeholder });
  const browse = h('button.button', { type: 'button', text: t('button.browse') });
  browse.addEventListener('click', () => {
    const chosen = choose(input.value);
    if (chosen) input.value = chosen;
  });
  return { input, element: h('div.inline', null, input, browse) };
}

// A row of buttons of which one is chosen: options [[value, label], ...];
// pick(value) is called on a click.
export function segmented(options, chosen, pick) {
  return h('div.segmented', null, options.map(([value, label, disabled]) => h(`button${value === chosen ? '.active' : ''}`, {
    type: 'button',
    text: label,
    disabled: Boolean(disabled),
    onclick: () => pick(value),
  })));
}
