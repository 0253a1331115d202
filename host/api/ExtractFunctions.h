#pragma once

class ScriptFunctionTable;

// The page's functions that save what an open archive holds:
// - "zanka_ExtractPicture" (key, name, frames = "", folder, format word = "",
//   options = "VRONAMEDIR&IMGDIR", callback),
// - "zanka_ExtractGIF" (key, name, frames = "", folder, options =
//   "VRONAMEDIR&IMGDIR", delay in ms = 100, background 0xAARRGGBB =
//   0xFFFFFFFF, callback),
// - "zanka_ExtractSubFiles" (key, names = "", output, options = "VRONAMEDIR",
//   callback)
// run on workers (ExtractWorkers.h) and answer as every worker function does
// (ScriptDispatcher.h); false when a required text (key, name, folder,
// output) is not text. The delay and the background may be numbers or text
// holding one; an optional argument of another kind takes its default.
// - "zanka_PlaySound" (key, name = "", option words = ""): writes the entry
//   to a new temporary file and plays it; "AUTOREMOVE" in the words deletes
//   the file once the sound is done with, "LOOP" loops it (words ended by ','
//   or the end of the text). Answers whether it plays; false when the key is
//   not text or names no open archive. A file that does not play is removed.
void RegisterExtractFunctions(ScriptFunctionTable& table);
