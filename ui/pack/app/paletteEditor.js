// The palettes of a sprite entry: pick and change colours, add and remove
// colours and palettes, and read or write palette files. Colour changes are
// gathered per palette (unapplied.js keeps them) and written with "Apply",
// since every write rebuilds the archive.

import { h, fill } from './dom.js';
import { icon } from './icons.js';
import { call } from './native.js';
import { entryRef } from './archives.js';
import { confirm, dialog } from './dialogs.js';
import { chooseFile, chooseSaveFile } from './files.js';
import { renderOptions } from './spriteState.js';
import { announce, reportDone, reportError } from './status.js';
import { callReason, undefinedReason } from './reasons.js';
import { paletteDraft, removePaletteDraft, setPaletteDraft, writePalette } from './unapplied.js';
import { t, tn, words, wordsN } from './text.js';

// The most colours a palette holds.
const PALETTE_COLOURS = 256;

// Palette files hold colours as 0xAABBGGRR, archives as 0xAARRGGBB: the
// same swap turns one into the other.
export function swapRedBlue(colour) {
  return ((colour & 0xff00ff00) | ((colour >>> 16) & 0xff) | ((colour & 0xff) << 16)) >>> 0;
}

export function cssColour(argb) {
  const a = (argb >>> 24) & 0xff;
  return `rgba(${(argb >>> 16) & 0xff}, ${(argb >>> 8) & 0xff}, ${argb & 0xff}, ${(a / 255).toFixed(3)})`;
}

export function hexColour(argb) {
  return (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

export function paletteEditor({ archive, entry, palettes, afterEdit }) {
  const chosen = { palette: -1, colour: -1 };
  const element = h('div.palettes');
  const key = archive.key;
  const ref = entryRef(entry);
  // Versions 4 and 5 hold one palette at most; version 6 a list.
  const onePalette = entry.version !== 6;
  const canAdd = () => !onePalette || palettes.length === 0;
  // A palette as shown: with its unapplied changes.
  const coloursOf = (index) => paletteDraft(archive, entry, index) || palettes[index].map((c) => c >>> 0);
  const changed = (index) => Boolean(paletteDraft(archive, entry, index));
  const change = (index, colours) => {
    setPaletteDraft(archive, entry, index, colours);
    show();
  };

  function failed(action, result) {
    reportError(words('palette.failed', { action, reason: callReason(result) }), archive);
  }

  function done(text) {
    reportDone(text, archive);
    afterEdit();
  }

  async function apply(index) {
    await announce(words('status.saving', { name: archive.name }), archive);
    const result = writePalette(archive, entry, index, coloursOf(index));
    if (result !== true) return failed(words('palette.applyAction'), result);
    setPaletteDraft(archive, entry, index, null);
    done(words('palette.applied', { number: index + 1 }));
  }

  function discard(index) {
    if (chosen.palette === index) chosen.colour = -1;
    change(index, null);
  }

  async function addPalette(colours = []) {
    await announce(words('status.saving', { name: archive.name }), archive);
    const result = call('zanka_CreatePalette', key, ref, 1, -1, colours);
    if (result !== true) return failed(words('palette.addAction'), result);
    done(words('palette.added'));
  }

  async function removePalette(index) {
    // The archive stores no version-6 sprite without a palette: in place of
    // the last one it keeps a palette of one transparent colour.
    const last = entry.version === 6 && palettes.length === 1;
    const ok = await confirm({
      title: t('palette.removeTitle', { number: index + 1 }),
      text: t(last ? 'palette.removeLastText' : 'palette.removeText', { number: index + 1, entry: entry.path }),
      confirmLabel: t('palette.remove'),
      danger: true,
    });
    if (!ok) return;
    await announce(words('status.saving', { name: archive.name }), archive);
    const result = call('zanka_RemovePalette', key, ref, String(index));
    if (result !== true) return failed(words('palette.removeAction'), result);
    removePaletteDraft(archive, entry, index);
    done(words(last ? 'palette.removedLast' : 'palette.removed', { number: index + 1 }));
  }

  async function openFile() {
    const path = chooseFile({ filter: t('filter.palettes'), setting: 'paletteFolder' });
    if (!path) return;
    const loaded = call('OpenPaletteFile', path);
    if (!Array.isArray(loaded)) {
      reportError(words('palette.openFailed', { path, reason: undefinedReason('OpenPaletteFile') }), archive);
      return;
    }
    const colours = loaded.map((palette) => (Array.isArray(palette) ? palette.map(swapRedBlue) : []));
    const target = chosen.palette >= 0 ? chosen.palette : 0;
    const answer = await dialog({
      title: t('palette.fileTitle'),
      icon: 'palette',
      content: h('p', { text: tn('palette.fileText', colours.length, { path }) }),
      buttons: [
        { label: t('button.cancel'), value: null },
        palettes.length ? { label: t('palette.replaceWithFirst', { number: target + 1 }), value: 'replace', kind: canAdd() ? '' : 'primary' } : null,
        canAdd() ? { label: t('palette.addAll'), value: 'add', kind: 'primary' } : null,
      ].filter(Boolean),
    });
    if (answer === 'replace') {
      chosen.palette = target;
      chosen.colour = -1;
      change(target, colours[0] || []);
    } else if (answer === 'add') {
      await announce(words('status.saving', { name: archive.name }), archive);
      // One palette at a time with its colours: a refusal part-way leaves
      // only complete palettes behind.
      const added = onePalette ? colours.slice(0, 1) : colours;
      for (const palette of added) {
        const result = call('zanka_CreatePalette', key, ref, 1, -1, palette);
        if (result !== true) {
          failed(words('palette.addAction'), result);
          afterEdit();
          return;
        }
      }
      done(wordsN('palette.addedFromFile', added.length));
    }
  }

  function saveFile() {
    const path = chooseSaveFile({ filter: t('filter.palettes'), name: `${entry.name.replace(/\.[^.]*$/, '')}.pal`,
      extension: 'pal', setting: 'paletteFolder' });
    if (!path) return;
    const result = call('SavePaletteFile', path, palettes.map((palette, index) => coloursOf(index).map(swapRedBlue)));
    if (result !== true) {
      reportError(words('palette.saveFailed', { path, reason: callReason(result) }), archive);
      return;
    }
    reportDone(words('palette.saved', { path }), archive);
  }

  function colourEditor(index) {
    const colours = coloursOf(index);
    const colour = colours[chosen.colour];
    const picker = h('input', { type: 'color', value: `#${hexColour(colour).slice(2).toLowerCase()}` });
    const alpha = h('input', { type: 'range', min: 0, max: 255, value: (colour >>> 24) & 0xff, title: t('palette.alpha') });
    const hex = h('input.field.mono', { type: 'text', value: hexColour(colour), maxLength: 8, spellcheck: false, title: 'AARRGGBB' });
    const set = (value) => change(index, colours.map((c, i) => (i === chosen.colour ? value >>> 0 : c)));
    picker.addEventListener('change', () => set(((Number(alpha.value) << 24) | parseInt(picker.value.slice(1), 16)) >>> 0));
    alpha.addEventListener('change', () => set(((Number(alpha.value) << 24) | (colour & 0xffffff)) >>> 0));
    hex.addEventListener('change', () => {
      if (/^[0-9a-fA-F]{8}$/.test(hex.value)) set(parseInt(hex.value, 16));
      else hex.classList.add('invalid');
    });
    return h('div.colour-editor', null,
      h('span.muted', { text: t('palette.colourNumber', { number: chosen.colour + 1 }) }),
      picker,
      h('label.check', null, t('palette.alpha'), alpha),
      hex,
      h('button.button.small', {
        type: 'button',
        onclick: () => {
          const at = chosen.colour;
          chosen.colour = -1;
          change(index, colours.filter((c, i) => i !== at));
        },
      }, icon('minus'), t('palette.removeColour')));
  }

  function card(index) {
    const colours = coloursOf(index);
    const inViewer = renderOptions(archive).palette === index;
    const swatches = colours.map((colour, i) => {
      const swatch = h(`div.swatch.checker${chosen.palette === index && chosen.colour === i ? '.selected' : ''}`, {
        title: `${i + 1}: ${hexColour(colour)}`,
        onclick: () => {
          chosen.palette = index;
          chosen.colour = i;
          show();
        },
      }, h('span', { style: { background: cssColour(colour) } }));
      return swatch;
    });
    // The program reads no palette of more colours, so none is written:
    // "+" stops there and says why.
    const full = colours.length >= PALETTE_COLOURS;
    swatches.push(h(`div.swatch.add${full ? '.disabled' : ''}`, {
      title: full ? t('palette.full', { limit: PALETTE_COLOURS }) : t('palette.addColour'),
      attrs: { role: 'button', 'aria-disabled': String(full) },
      onclick: full ? null : () => {
        chosen.palette = index;
        chosen.colour = colours.length;
        change(index, [...colours, 0xff000000]);
      },
    }, icon('plus')));
    return h(`div.palette-card${inViewer ? '.current' : ''}`, null,
      h('header', null,
        h('span.name', { text: t('palette.number', { number: index + 1 }) }),
        h('span.muted', { text: tn('palette.colours', colours.length) }),
        changed(index) ? h('span.badge.warn', { text: t('palette.changed') }) : null,
        h('span.spacer'),
        changed(index) ? h('button.button.small', { type: 'button', text: t('palette.discard'), onclick: () => discard(index) }) : null,
        changed(index) ? h('button.button.small.primary', { type: 'button', text: t('palette.apply'), onclick: () => apply(index) }) : null,
        h('button.icon-button', { type: 'button', title: t('palette.remove'), onclick: () => removePalette(index) }, icon('trash'))),
      h('div.swatches', null, swatches),
      chosen.palette === index && chosen.colour >= 0 && chosen.colour < colours.length ? colourEditor(index) : null);
  }

  function show() {
    fill(element,
      h('div.toolbar-row', null,
        h('button.button.small', { type: 'button', onclick: () => addPalette(), disabled: !canAdd() }, icon('plus'), t('palette.add')),
        h('button.button.small', { type: 'button', onclick: openFile }, icon('folderOpen'), t('palette.openFile')),
        h('button.button.small', { type: 'button', onclick: saveFile, disabled: !palettes.length }, icon('save'), t('palette.saveFile'))),
      palettes.length ? palettes.map((colours, index) => card(index)) : h('div.empty', null, h('div.big-icon', null, icon('palette')),
        h('div.title', { text: t('palette.none') }), h('div.hint', { text: t('palette.noneHint') })));
  }

  show();
  return { element, dispose() {} };
}
