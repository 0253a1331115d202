// The sidebar: the open archives (click to show one, x to close it) and the
// files opened recently. Archives of the same name show the folders that
// tell them apart. Leaving the entry in view asks first about changes not
// applied yet (unapplied.js).

import { h, fill } from './dom.js';
import { on } from './events.js';
import { icon } from './icons.js';
import { openMenu } from './menus.js';
import { closeArchive, setCurrent, state } from './archives.js';
import { menuItem } from './commands.js';
import { openFiles } from './fileActions.js';
import { distinguishingFolders, splitPath } from './listing.js';
import { clearRecentFiles, forgetFile, recentFiles } from './settings.js';
import { reportError } from './status.js';
import { confirmLeave, hasUnapplied } from './unapplied.js';
import { t, tn } from './text.js';

export function mountSidebar(root) {
  const archiveCount = h('span.count');
  const archiveList = h('div.side-list', { attrs: { role: 'listbox', 'aria-label': t('sidebar.archives') } });
  const recentList = h('div.side-list');
  fill(root,
    h('div.section.archives', null, h('div.pane-head', null, h('span', { text: t('sidebar.archives') }), archiveCount), archiveList),
    h('div.section.recent', null, h('div.pane-head', null, h('span', { text: t('sidebar.recent') })), recentList),
    h('div.foot', null,
      h('button.button.small.primary', { type: 'button', onclick: () => menuItem('open').run() }, icon('folderOpen'), t('command.open.short')),
      h('button.button.small', { type: 'button', onclick: () => menuItem('newArchive').run() }, icon('filePlus'), t('command.newArchive.short'))));

  const showArchives = () => {
    archiveCount.textContent = state.archives.length ? String(state.archives.length) : '';
    if (!state.archives.length) {
      fill(archiveList, h('div.side-empty', { text: t('sidebar.noArchives') }));
      return;
    }
    const folders = distinguishingFolders(state.archives.map((archive) => archive.key));
    fill(archiveList, state.archives.map((archive, i) => {
      const close = h('button.close', { type: 'button', title: t('command.close') }, icon('close', 14));
      close.addEventListener('click', async (event) => {
        event.stopPropagation();
        if (hasUnapplied(archive) && !(await confirmLeave())) return;
        const problem = closeArchive(archive);
        if (problem) reportError(problem, archive);
      });
      const item = h(`div.side-item${archive === state.current ? '.active' : ''}`, {
        title: archive.key,
        attrs: { role: 'option', 'aria-selected': archive === state.current ? 'true' : 'false' },
        onclick: () => show(archive),
      },
      icon(archive.lone ? 'image' : 'archive'),
      h('div', { style: { minWidth: '0' } },
        h('div.name', null, archive.name, folders[i] ? h('span.where', { text: folders[i] }) : null),
        h('span.sub', { text: archive.busy ? t('sidebar.busy') : archive.lone ? t('sidebar.lone') : tn('sidebar.entries', archive.entries.length) })),
      close);
      item.addEventListener('contextmenu', async (event) => {
        event.preventDefault();
        if (!(await show(archive))) return;
        openMenu({ x: event.clientX, y: event.clientY }, [
          menuItem('extractAll'),
          'line',
          menuItem('close'),
        ]);
      });
      return item;
    }));
  };

  const showRecent = () => {
    const open = new Set(state.archives.map((archive) => archive.key));
    const recent = recentFiles().filter((path) => !open.has(path));
    if (!recent.length) {
      // Said only while the list has nothing to show for a reason other
      // than that its files are open.
      fill(recentList, state.archives.length ? null : h('div.side-empty', { text: t('sidebar.noRecent') }));
      return;
    }
    fill(recentList, recent.map((path) => {
      const { name, folder } = splitPath(path);
      const item = h('div.side-item.recent', { title: path, onclick: () => openRecent(path) },
        icon('fileText'),
        h('div', { style: { minWidth: '0' } }, h('div.name', { text: name }), h('span.sub', { text: folder })),
        h('span'));
      item.addEventListener('contextmenu', (event) => {
        event.preventDefault();
        openMenu({ x: event.clientX, y: event.clientY }, [
          { label: t('command.open'), icon: 'folderOpen', run: () => openRecent(path) },
          { label: t('sidebar.forget'), icon: 'close', run: () => { forgetFile(path); showRecent(); } },
          'line',
          { label: t('sidebar.clearRecent'), icon: 'trash', run: () => { clearRecentFiles(); showRecent(); } },
        ]);
      });
      return item;
    }));
  };

  on('archives', () => {
    showArchives();
    showRecent();
  });
  on('archive', showArchives);
  showArchives();
  showRecent();
}

// Shows an open archive; answers whether it is shown.
async function show(archive) {
  if (archive !== state.current && !(await confirmLeave())) return false;
  setCurrent(archive);
  return true;
}

export async function openRecent(path) {
  if (!(await confirmLeave())) return;
  openFiles([path]);
}
