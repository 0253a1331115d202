// The title bar the page draws: the program's mark, the menus, a strip that
// moves the window, and the window's buttons.

import { h, fill } from './dom.js';
import { on } from './events.js';
import { icon, logo } from './icons.js';
import { closeMenu, menuOpen, openMenu } from './menus.js';
import { call } from './native.js';
import { state } from './archives.js';
import { t } from './text.js';

// menus: [{ label (text key), items() }]
export function mountTitleBar(root, menus) {
  const caption = h('div.drag');
  const buttons = h('div.window-buttons',
    null,
    h('button', { title: t('window.minimize'), onclick: () => call('titleAction', 'MINIMIZE') }, icon('minimize')),
    h('button', { title: t('window.maximize'), onclick: toggleMaximized }, icon('maximize')),
    h('button.close', { title: t('window.close'), onclick: () => call('titleAction', 'CLOSE') }, icon('close')));

  const menuButtons = menus.map((menu) => {
    const button = h('button.menu-button', { text: t(menu.label) });
    const show = () => {
      button.classList.add('open');
      openMenu(button, menu.items(), { onClose: () => button.classList.remove('open'), ignore: [button] });
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      if (button.classList.contains('open')) closeMenu();
      else show();
    });
    // Moving along the bar with a menu open opens the next one.
    button.addEventListener('pointerenter', () => {
      if (menuOpen() && !button.classList.contains('open')) show();
    });
    return button;
  });

  caption.addEventListener('pointerdown', (event) => {
    if (event.button === 0 && event.detail === 1) call('titleAction', 'MOVEWINDOW_START');
  });
  caption.addEventListener('pointerup', (event) => {
    if (event.button === 0) call('titleAction', 'MOVEWINDOW_END');
  });
  caption.addEventListener('dblclick', () => call('titleAction', 'LBUTTON_DBLCLICK'));
  caption.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    call('titleAction', 'RBUTTON_CLICK');
  });

  fill(root,
    h('div.brand', null, logo(), h('span', { text: 'Zan Carvester' })),
    h('div.menus', null, menuButtons),
    caption,
    buttons);

  const showCaption = () => {
    const archive = state.current;
    caption.textContent = archive ? archive.key : '';
    caption.title = caption.textContent;
    document.title = archive ? `${archive.name} — Zan Carvester` : 'Zan Carvester';
  };
  on('archive', showCaption);
  showCaption();
}

// The program knows whether its window is maximised (the page cannot tell
// reliably, for example when the window is larger than the screen): the
// word of a double click on a caption maximises or restores by that state.
function toggleMaximized() {
  call('titleAction', 'LBUTTON_DBLCLICK');
}
