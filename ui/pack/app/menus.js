// Drop-down and context menus. Items: { label, icon, keys, run, disabled,
// danger, checked }, 'line' for a separator, or { title } for a heading.

import { afterPaint, h, layers, onOutside } from './dom.js';
import { icon } from './icons.js';

let openMenuState = null;

export function closeMenu() {
  if (!openMenuState) return;
  const { element, stopOutside, onClose } = openMenuState;
  openMenuState = null;
  stopOutside();
  element.remove();
  if (onClose) onClose();
}

export function menuOpen() {
  return Boolean(openMenuState);
}

// Opens a menu at a point ({ x, y }) or under an element's rectangle.
export function openMenu(where, items, { onClose, ignore = [] } = {}) {
  closeMenu();
  const rows = [];
  const element = h('div.menu', { attrs: { role: 'menu' } });
  for (const item of items) {
    if (!item) continue;
    if (item === 'line') {
      element.append(h('div.line'));
      continue;
    }
    if (item.title) {
      element.append(h('div.title', { text: item.title }));
      continue;
    }
    const disabled = typeof item.disabled === 'function' ? item.disabled() : Boolean(item.disabled);
    const row = h(`div.item${disabled ? '.disabled' : ''}${item.danger ? '.danger' : ''}`, { attrs: { role: 'menuitem' } },
      item.checked ? icon('check', 15) : item.icon ? icon(item.icon, 15) : h('span'),
      h('span', { text: item.label }),
      h('span.keys', { text: item.keys || '' }));
    if (!disabled) {
      // The menu goes from the screen before the item runs: an item that
      // opens a system dialog holds the page, which would keep it drawn.
      row.addEventListener('click', () => {
        closeMenu();
        afterPaint().then(item.run);
      });
      rows.push(row);
    }
    row.addEventListener('pointerenter', () => focusRow(rows.indexOf(row)));
    element.append(row);
  }

  let focused = -1;
  function focusRow(index) {
    rows.forEach((row, i) => row.classList.toggle('focus', i === index));
    focused = index;
  }
  element.tabIndex = -1;
  element.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape') closeMenu();
    else if (event.key === 'ArrowDown') focusRow((focused + 1) % rows.length);
    else if (event.key === 'ArrowUp') focusRow((focused - 1 + rows.length) % rows.length);
    else if (event.key === 'Enter' && rows[focused]) rows[focused].click();
    else return;
    event.preventDefault();
  });

  layers().append(element);
  place(element, where);
  element.focus();
  const stopOutside = onOutside(element, () => closeMenu(), ignore);
  openMenuState = { element, stopOutside, onClose };
  return element;
}

function place(element, where) {
  const rect = where instanceof Element ? where.getBoundingClientRect() : null;
  let x = rect ? rect.left : where.x;
  let y = rect ? rect.bottom + 4 : where.y;
  const width = element.offsetWidth;
  const height = element.offsetHeight;
  if (x + width > window.innerWidth - 6) x = Math.max(6, window.innerWidth - width - 6);
  if (y + height > window.innerHeight - 6) y = Math.max(6, (rect ? rect.top - 4 : y) - height);
  element.style.left = `${x}px`;
  element.style.top = `${y}px`;
}
