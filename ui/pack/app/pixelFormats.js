// A frame's pixel format in the user's words. The program names a format
// by its technical name (A8R8G8B8, DXT1, ...) and its bits per pixel, and
// calls the frames that take their colours from a palette "PALETTE": the
// technical names stay, the words around them are the interface's.

import { t } from './text.js';

// How the program writes the bits of the compressed formats.
const COMPRESSED_BITS = '16(LOW)';

// colorFormat, colorBits: a frame's $COLORFMT$ and $COLORBIT$ (listing.js).
export function pixelFormatWords(colorFormat, colorBits) {
  if (colorFormat === 'PALETTE') return t('pixels.palette', { bits: Number(colorBits) });
  if (colorBits === COMPRESSED_BITS) return t('pixels.compressed', { format: colorFormat });
  if (!colorFormat || colorFormat === '?' || !/^\d+$/.test(colorBits)) return t('pixels.unknown');
  return t('pixels.direct', { format: colorFormat, bits: Number(colorBits) });
}
