#pragma once

class ScriptFunctionTable;

// The page's palette functions.
//
// Palette files (PaletteFile.h; paths take '\' as a separator too), colours
// exchanged with the page as 0xAABBGGRR (the file stores 0xAARRGGBB):
// - "OpenPaletteFile" (path): the palettes of the file, an array of arrays
//   of colours (unsigned numbers); undefined when the path is not text or
//   the file does not open or is no palette file.
// - "SavePaletteFile" (path, palettes): writes the palettes, an array of
//   arrays (elements read as unsigned numbers whatever their kind), safely;
//   false when the path is not text, the palettes are no array of arrays or
//   more than 256 (of more than 256 colours), the path names an open
//   archive's file, or the file cannot be written.
//
// The palettes of a sprite entry of an open archive, each function taking
// the archive's key and the entry's name (text) first and acting on the
// archive open under the key or under another spelling of its path
// (EditedArchive.h); after every edit the render cache forgets the
// archive's pictures. Colours are 0xAARRGGBB, array elements read as
// unsigned numbers whatever their kind; numbers are accepted as numbers or
// as text holding one. A required argument of the wrong kind, an archive
// that is not open or stays busy, and a refused edit answer false; the
// reason of a refused edit goes to the debug output.
// - "zanka_ModifyPalette" (key, name, index = 0, colours): palette index
//   takes the colours.
// - "zanka_SwapPalette" (key, name, a, b): unsigned indexes.
// - "zanka_CreatePalette" (key, name, count = 1 (unsigned), position = -1,
//   colours = none): count palettes of the colours before position (-1
//   appends).
// - "zanka_RemovePalette" (key, name, indexes): indexes joined by ','
//   (ParseIndexList); a list with an empty piece or a piece that is no
//   index is refused.
void RegisterPaletteFunctions(ScriptFunctionTable& table);
