// The names the page gives new entries (a rename, a new sprite entry, the
// entries of a new archive): each must name a file that extraction can
// write beneath its folder, fit the archive's name field and be new.

import { t } from './text.js';

// Bytes of a new name in the archive's code page: the program's editors
// keep 240, so that a password tag always fits behind the name.
const NAME_BYTES = 240;
// Bytes of one folder or file name on disk (UTF-8), the most a file system
// takes and extraction writes.
const PART_BYTES = 255;

// The bytes a name takes in the archive's code page (one for ASCII, two
// for other characters).
export function nameBytes(name) {
  let bytes = 0;
  for (const ch of name) bytes += ch.codePointAt(0) < 0x80 ? 1 : 2;
  return bytes;
}

// What keeps name from naming a file beneath a folder ('' when nothing
// does): an entry whose name ends with a separator, or has an empty, "."
// or ".." part ('/' and '\' alike), names a folder or a step out of one,
// and one with a part longer than a file system takes cannot be a file;
// no extraction can write it.
export function namePathProblem(name) {
  if (!name) return t('rename.empty');
  const last = name[name.length - 1];
  if (last === '/' || last === '\\') return t('rename.endsWithSeparator', { separator: last });
  const parts = name.split(/[\\/]/);
  if (parts.includes('')) return t('rename.emptyPart');
  const dots = parts.find((part) => part === '.' || part === '..');
  if (dots) return t('rename.dotPart', { part: dots });
  const encoder = new TextEncoder();
  return parts.some((part) => encoder.encode(part).length > PART_BYTES) ? t('rename.longPart', { limit: PART_BYTES }) : '';
}

// The name as the archive stores it: each of | : ? , ; becomes '_'.
export function storedName(name) {
  return name.replace(/[|:?,;]/g, '_');
}

export function checkNewName(name, entries, except = null) {
  if (!name.trim()) return t('rename.empty');
  if (name !== name.trim()) return t('rename.spaces');
  if (/[\x00-\x1f]/.test(name)) return t('rename.control');
  const pathProblem = namePathProblem(name);
  if (pathProblem) return pathProblem;
  if (nameBytes(name) > NAME_BYTES) return t('rename.tooLong', { limit: NAME_BYTES });
  const stored = storedName(name);
  const folded = stored.toLowerCase();
  if (entries.some((entry) => entry !== except && entry.path.toLowerCase() === folded)) return t('rename.exists', { name: stored });
  return '';
}
