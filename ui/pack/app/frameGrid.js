// The frames of a sprite entry as a grid of thumbnails. Rows of tiles are
// kept in the page only while in sight, and each tile's picture is asked of
// the program only then, so containers of many frames open at once.

import { h, setText, toggleClass } from './dom.js';
import { on } from './events.js';
import { icon } from './icons.js';
import { openMenu } from './menus.js';
import { menuItem } from './commands.js';
import { whyNotDrawn } from './frameUrl.js';
import { pictureOf, setCurrentFrame, spriteState } from './spriteState.js';
import { VirtualList } from './virtualList.js';
import { formatNumber, t } from './text.js';

const MIN_TILE = 108;
const GAP = 10;
const PADDING = 28;
const CAPTION = 30;

export function frameGrid({ archive, entry, frames, onOpen }) {
  let columns = 1;
  let tileSize = MIN_TILE;
  const tilesOf = (row) => row._tiles || (row._tiles = []);
  const list = new VirtualList({
    className: 'frame-grid',
    rowHeight: MIN_TILE + GAP,
    overscan: 3,
    createRow: () => h('div'),
    renderRow: (row, rowIndex) => renderRow(row, rowIndex),
  });
  list.element.setAttribute('aria-label', t('frames.grid'));

  // Small pictures are shown larger (up to 8 times), large ones fit the tile.
  function fitPicture(img) {
    if (!img.naturalWidth) return;
    const picture = tileSize - CAPTION;
    const scale = Math.min(picture / img.naturalWidth, picture / img.naturalHeight, 8);
    img.style.width = `${Math.max(1, Math.round(img.naturalWidth * scale))}px`;
    img.style.height = `${Math.max(1, Math.round(img.naturalHeight * scale))}px`;
  }

  function makeTile() {
    const img = h('img', { alt: '', draggable: false, decoding: 'async' });
    img.addEventListener('load', () => {
      fitPicture(img);
      img.classList.add('loaded');
    });
    // A frame that cannot be drawn says why on its tile, as far as the tile
    // holds the words, and whole to the pointer and to a screen reader.
    img.addEventListener('error', () => {
      img.classList.remove('loaded');
      tile.classList.add('failed');
      const url = img.dataset.url;
      whyNotDrawn(img.src).then((reason) => {
        if (reason && img.dataset.url === url) sayBroken(broken, reason);
      });
    });
    const index = h('span.index');
    const size = h('span');
    const link = h('span.link-mark.hidden', null, icon('link', 11), h('span'));
    const broken = h('span.broken', { attrs: { role: 'img' } }, icon('alert', 18), h('span.why'));
    const tile = h('div.tile', null,
      h('div.picture.checker', null, img, broken),
      h('div.caption', null, index, size), link);
    tile._parts = { img, index, size, link, broken };
    return tile;
  }

  // reason: why the tile's frame cannot be drawn; '' before it is known.
  function sayBroken(broken, reason) {
    const said = reason ? t('viewer.renderFailedWhy', { reason }) : t('frames.broken');
    broken.title = said;
    broken.setAttribute('aria-label', said);
    setText(broken.lastChild, reason);
  }

  function renderRow(row, rowIndex) {
    const tiles = tilesOf(row);
    const sprite = spriteState(archive, entry);
    for (let column = 0; column < columns; column++) {
      const frameIndex = rowIndex * columns + column;
      if (frameIndex >= frames.length) {
        if (tiles[column]) tiles[column].remove();
        continue;
      }
      if (!tiles[column]) tiles[column] = makeTile();
      const tile = tiles[column];
      if (tile.parentNode !== row) row.append(tile);
      if (tile.style.width !== `${tileSize}px`) {
        tile.style.cssText = `width:${tileSize}px;height:${tileSize}px`;
        fitPicture(tile._parts.img);
      }
      const frame = frames[frameIndex];
      const parts = tile._parts;
      tile.dataset.frame = String(frameIndex);
      setText(parts.index, `#${formatNumber(frameIndex + 1)}`);
      setText(parts.size, frame.isLink ? t('frames.link') : `${frame.width}×${frame.height}`);
      parts.link.classList.toggle('hidden', !frame.isLink);
      if (frame.isLink) setText(parts.link.lastChild, frame.link >= 0 ? `→ ${formatNumber(frame.link + 1)}` : '?');
      const url = pictureOf(archive, entry, frameIndex);
      if (parts.img.dataset.url !== url) {
        parts.img.classList.remove('loaded');
        tile.classList.remove('failed');
        sayBroken(parts.broken, '');
        parts.img.dataset.url = url;
        parts.img.src = url;
      }
      toggleClass(tile, 'selected', sprite.selected.has(frameIndex));
      toggleClass(tile, 'current', sprite.current === frameIndex);
    }
    for (let column = columns; column < tiles.length; column++) tiles[column].remove();
  }

  // As many tiles of at least MIN_TILE as fit a row, widened to fill it.
  function layout() {
    const width = list.element.clientWidth;
    if (!width) return;
    const fit = Math.max(1, Math.floor((width - PADDING + GAP) / (MIN_TILE + GAP)));
    const size = Math.max(MIN_TILE, Math.floor((width - PADDING - (fit - 1) * GAP) / fit));
    if (fit === columns && size === tileSize && list.count) return;
    columns = fit;
    tileSize = size;
    list.setRowHeight(tileSize + GAP);
    list.setCount(Math.ceil(frames.length / columns));
  }
  new ResizeObserver(layout).observe(list.element);
  list.setCount(Math.ceil(frames.length / columns));

  const frameAt = (event) => {
    const tile = event.target.closest('.tile');
    return tile ? Number(tile.dataset.frame) : -1;
  };
  list.element.addEventListener('mousedown', (event) => {
    const index = frameAt(event);
    if (index < 0) return;
    if (event.button === 2 && spriteState(archive, entry).selected.has(index)) return;
    setCurrentFrame(archive, entry, index, { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey });
  });
  list.element.addEventListener('dblclick', (event) => {
    const index = frameAt(event);
    if (index >= 0) onOpen(index);
  });
  list.element.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    if (frameAt(event) < 0) return;
    openMenu({ x: event.clientX, y: event.clientY }, [
      { label: t('frames.view'), icon: 'image', run: () => onOpen(spriteState(archive, entry).current) },
      'line',
      menuItem('extractFrames'),
      menuItem('extractGif'),
      menuItem('importPng'),
    ]);
  });
  list.element.addEventListener('keydown', (event) => {
    const sprite = spriteState(archive, entry);
    const moves = {
      ArrowRight: 1,
      ArrowLeft: -1,
      ArrowDown: columns,
      ArrowUp: -columns,
      Home: -Infinity,
      End: Infinity,
    };
    if (event.key in moves) {
      event.preventDefault();
      const target = Math.max(0, Math.min(frames.length - 1, sprite.current + moves[event.key]));
      setCurrentFrame(archive, entry, target, { range: event.shiftKey });
      list.reveal(Math.floor(target / columns));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      onOpen(sprite.current);
    } else if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      sprite.selected = new Set(frames.map((frame, i) => i));
      list.refresh();
    }
  });

  const stop = on('frames', () => list.refresh());
  requestAnimationFrame(() => {
    layout();
    list.reveal(Math.floor(spriteState(archive, entry).current / columns));
  });
  return {
    element: list.element,
    dispose: stop,
    focus: () => list.element.focus(),
  };
}
