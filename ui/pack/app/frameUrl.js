// Addresses of the pictures the program renders for the page:
// client://zan_carvester/file/KEY/ENTRY/FRAME?OPTIONS, with the rendering
// options of the viewer. The generation (an item the program does not read)
// makes a new address after an edit, so no picture of the old entry is
// shown from the browser's cache.

import { sayReasons } from './reasons.js';
import { t } from './text.js';

const BASE = 'client://zan_carvester/file/';

export function entryUrl(key, entryIndex) {
  return `${BASE}${encodeURIComponent(key)}/${encodeURIComponent(`\u0007${entryIndex}`)}`;
}

// options: { palette, glow, multiply (0xRRGGBB or null), grid ({ width,
// height, gap } or null), generation }
export const generationItem = (generation) => `g=${generation || 0}`;

export function frameUrl(key, entryIndex, frame, options = {}) {
  const query = [];
  if (options.palette > 0) query.push(`PALETTEINDEX=${options.palette >>> 0}`);
  if (options.glow) query.push('GLOWLAYER=1');
  if (Number.isInteger(options.multiply)) query.push(`COLORMULTIPLY=${(options.multiply & 0xffffff) >>> 0}`);
  if (options.grid) {
    const { width, height, gap } = options.grid;
    query.push(`ALLPALETTES=${width},${height},${gap},${gap}`);
  }
  query.push(generationItem(options.generation));
  return `${entryUrl(key, entryIndex)}/${frame >>> 0}?${query.join('&')}`;
}

// Why the program cannot draw the picture at url, in the current language:
// its reason after "BAD" and a line break; empty when it says nothing more
// (or draws it after all).
// Asked with XMLHttpRequest: this browser's fetch() does not reach the
// program's own scheme.
export function whyNotDrawn(url) {
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    request.onload = () => {
      const answer = String(request.responseText || '');
      const lineBreak = answer.indexOf('\n');
      const first = lineBreak < 0 ? answer : answer.slice(0, lineBreak);
      if (first === 'busy') resolve(t('reason.archiveBusy'));
      else resolve(first === 'BAD' && lineBreak >= 0 ? sayReasons(answer.slice(lineBreak + 1)).trim() : '');
    };
    request.onerror = () => resolve('');
    request.send();
  });
}

// The option text of the extraction functions for the same rendering.
export function renderOptionText({ palette, allPalettes, glow, multiply, keyPoint }) {
  const items = [];
  if (allPalettes) items.push('ALLPALETTES');
  else if (palette > 0) items.push(`PALETTEINDEX=${palette >>> 0}`);
  if (glow) items.push('GLOWLAYER');
  if (Number.isInteger(multiply)) items.push(`COLORMULTIPLY=${(multiply & 0xffffff) >>> 0}`);
  if (keyPoint) items.push('WITHCOORDS');
  return items;
}
