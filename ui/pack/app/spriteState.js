// What the user chose about the sprite entry in view: its frame selection
// and current frame (per entry), and the rendering options of the viewer
// (kept while moving from entry to entry of one archive).

import { emit } from './events.js';
import { frameUrl } from './frameUrl.js';

export function spriteState(archive, entry) {
  const view = archive.view;
  if (!view.sprite || view.sprite.entryIndex !== entry.index) {
    view.sprite = { entryIndex: entry.index, selected: new Set([0]), current: 0, anchor: 0 };
  }
  return view.sprite;
}

// Asked of an archive whose sprites have not been shown yet too (a viewer
// opened on another archive's entry): the defaults then.
export function renderOptions(archive) {
  const view = archive.view;
  if (!view.render) view.render = { palette: 0, glow: false, multiply: null, grid: false, canvas: false, zoom: 0, fps: 10 };
  return view.render;
}

export function setCurrentFrame(archive, entry, index, { toggle = false, range = false } = {}) {
  const sprite = spriteState(archive, entry);
  if (range) {
    const [from, to] = sprite.anchor < index ? [sprite.anchor, index] : [index, sprite.anchor];
    if (!toggle) sprite.selected.clear();
    for (let i = from; i <= to; i++) sprite.selected.add(i);
  } else if (toggle) {
    if (sprite.selected.has(index) && sprite.selected.size > 1) sprite.selected.delete(index);
    else sprite.selected.add(index);
    sprite.anchor = index;
  } else {
    sprite.selected = new Set([index]);
    sprite.anchor = index;
  }
  sprite.current = index;
  emit('frames');
}

// The picture of a frame with the archive's rendering options.
export function pictureOf(archive, entry, frame, overrides = {}) {
  const render = renderOptions(archive);
  return frameUrl(archive.key, entry.index, frame, {
    palette: render.palette,
    glow: render.glow,
    multiply: render.multiply,
    grid: null,
    generation: archive.generation,
    ...overrides,
  });
}
