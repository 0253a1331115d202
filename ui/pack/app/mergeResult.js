// What a merge writes in place of the entry merged into. The program
// writes every merged sprite as version 1 or 2 (version 1 stays 1, any other
// becomes 2), with frames of direct colour and without palettes: a sprite
// of palettes or textures becomes another kind of sprite, which the merge
// dialog says before it runs.

import { resolveFrame } from './listing.js';
import { pixelFormatWords } from './pixelFormats.js';
import { formatList, t, tn } from './text.js';

// The program's format selector: the pixel format asked for all frames, or
// this for each frame as the entry's own.
const AS_THE_ENTRY = 0;
const CODE_DIRECT = 0x20;
const CODE_A1R5G5B5 = 0xa1;
const CODE_A4R4G4B4 = 0xa2;

// The frames written for each code, as the frame list names them
// ($COLORFMT$, $COLORBIT$).
const WRITTEN = {
  [CODE_DIRECT]: { colorFormat: 'A8R8G8B8', colorBits: '32' },
  [CODE_A1R5G5B5]: { colorFormat: 'A1R5G5B5', colorBits: '16' },
  [CODE_A4R4G4B4]: { colorFormat: 'A4R4G4B4', colorBits: '16' },
};

// The code the program gives a frame of the entry's own format in a sprite
// of version; 16-bit formats of sprites with palettes become direct colour.
function ownCode(colorFormat, version) {
  const palettes = version === 4 || version === 6;
  switch (colorFormat) {
    case 'A1R5G5B5':
    case 'DXT1':
      return CODE_A1R5G5B5;
    case 'A4R4G4B4':
      return palettes ? CODE_DIRECT : CODE_A4R4G4B4;
    case 'DXT3':
    case 'DXT5':
      return CODE_A4R4G4B4;
    default:
      return CODE_DIRECT;
  }
}

// The format each frame of the entry is written in, with format the
// program's format selector.
function writtenFormats(version, frames, format) {
  return frames.map((frame, i) => {
    if (format !== AS_THE_ENTRY) return WRITTEN[format] || WRITTEN[CODE_DIRECT];
    return WRITTEN[ownCode(resolveFrame(frames, i)?.colorFormat, version)];
  });
}

// The sprite a merge into the entry writes: { version, formats } with
// formats the distinct formats ({ colorFormat, colorBits }) its frames are
// written in, in frame order (frames that longer sources add are of direct
// colour, or of the format asked for).
function mergedSprite(version, frames, format) {
  const written = frames.length ? writtenFormats(version, frames, format) : [WRITTEN[format] || WRITTEN[CODE_DIRECT]];
  return { version: version === 1 ? 1 : 2, formats: distinct(written) };
}

// The distinct formats of the entry's frames, in frame order.
function ownFormats(frames) {
  return distinct(frames.map((frame, i) => resolveFrame(frames, i)).filter(Boolean));
}

// Whether the written sprite differs from the entry of palettes palettes:
// another version, palettes lost, or frames in another format.
function changesKind(version, frames, palettes, format) {
  const own = frames.map((frame, i) => resolveFrame(frames, i));
  const changed = (written, i) => own[i] && formatKey(written) !== formatKey(own[i]);
  return mergedSprite(version, frames, format).version !== version || palettes > 0 ||
    writtenFormats(version, frames, format).some(changed);
}

const formatKey = ({ colorFormat, colorBits }) => `${colorFormat}/${colorBits}`;

function distinct(formats) {
  return [...new Map(formats.map((f) => [formatKey(f), { colorFormat: f.colorFormat, colorBits: f.colorBits }])).values()];
}

// What a merge into entry (its frames and palettes as the page read them)
// with format writes, said where it differs from the entry; '' where it
// does not.
export function mergeNote(entry, frames, palettes, format) {
  if (!changesKind(entry.version, frames, palettes, format)) return '';
  const words = (formats) => formatList(formats.map((f) => pixelFormatWords(f.colorFormat, f.colorBits)));
  const merged = mergedSprite(entry.version, frames, format);
  const own = ownFormats(frames);
  let now = t('merge.nowEmpty', { version: entry.version });
  if (own.length) {
    now = palettes ? t('merge.nowWithPalettes', { version: entry.version, formats: words(own), palettes: tn('detail.palettes', palettes) })
      : t('merge.now', { version: entry.version, formats: words(own) });
  }
  return t('merge.becomes', { name: entry.path, version: merged.version, formats: words(merged.formats), now });
}
