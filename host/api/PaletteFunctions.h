#pragma once

class ScriptFunctionTable;

// The page's palette functions.
//
// Palette files (PaletteFile.h), colours exchanged with the page as
// 0xAABBGGRR (the file stores 0xAARRGGBB):
// - "OpenPaletteFile" (path): the palettes of the file, an array of arrays
//   of colours (unsigned numbers); undefined when the path is not text or
//   the file does not open or is no palette file.
// - "SavePaletteFile" (path, palettes): writes the palettes, an array of
//   arrays (elements read as unsigned numbers whatever their kind), safely;
//   false when the path is not text, the palettes are no array of arrays or
//   more than 256 (of more than 256 colours), the path names an open
//   archive's file, or the file cannot be written.
void RegisterPaletteFunctions(ScriptFunctionTable& table);
