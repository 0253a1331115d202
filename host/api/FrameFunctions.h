#pragma once

class ScriptFunctionTable;

// The page's functions that edit the frames of a sprite entry of an open
// archive. Each takes the archive's key and the entry's name (text) first
// and acts on the archive open under the key or under another spelling of
// its path (EditedArchive.h); after every edit the render cache forgets the
// archive's pictures. Frame lists are indexes joined by ',' (ParseIndexList):
// a list with an empty piece or a piece that is no index is refused, so no
// frame the page did not name is ever edited. Numbers are accepted as
// numbers or as text holding one. A required argument of the wrong kind, an
// archive that is not open or stays busy, and a refused edit answer false;
// the reason of a refused edit goes to the debug output.
//
// - "zanka_RelinkTexture" (key, name, frame, target): frame becomes a link
//   to target.
// - "zanka_EmptyTexture" (key, name, frames): the frames become blank.
// - "zanka_ModifyCoords" (key, name, frames, x, y, width, height, options):
//   sets key points and frame sizes; options are letters ("X", "Y", "W",
//   "H" choose the values, "R" adds them to the current ones). Frames that
//   are not text, or empty, mean every frame; no option letter answers true
//   at once.
// - "zanka_CreateTextureNode" (key, name, count = 0, position = -1): count
//   blank frames before position (-1 appends).
// - "zanka_RemoveTextureNode" (key, name, frames): removes the frames.
// - "zanka_RelinkTextureBatch" (key, name, frames = "", target, callback)
//   and "zanka_ModifyTextures" (key, name, frames = "", picture path,
//   format = 0, options = "" (any value's text), callback) run on workers
//   (FrameWorkers.h) and answer as every worker function does
//   (ScriptDispatcher.h). Like the other workers they are refused (false)
//   while the program is stopping its workers, so that closing never waits
//   on, or cuts short, an edit that started meanwhile.
void RegisterFrameFunctions(ScriptFunctionTable& table);
