#pragma once

class ScriptFunctionTable;

// The page's functions that edit open archives and write new ones. Each
// takes the archive's key first (except "zanka_CreateVRO") and acts on the
// archive open under it or under another spelling of its path
// (EditedArchive.h); after every edit the render cache forgets the
// archive's pictures. A required argument of the wrong kind, an archive
// that is not open or stays busy, and a refused edit answer false (-1 for
// "zanka_FillFile"); the reason of a refused edit goes to the debug output.
//
// - "zanka_FillFile" (key, size, pattern = ""): appends the pattern's UTF-8
//   bytes, repeated, until the archive file is size bytes long (any value,
//   read as unsigned 32-bit); answers the number of bytes appended, 0 when
//   the file is that long already.
// - "zanka_SwapSubFile" (key, a, b): a and b exchange their data.
// - "zanka_RelinkSubFile" (key, name, target): name takes target's data.
// - "zanka_RenameSubFile" (key, name, new name): name is called new name.
// - "zanka_PasswordFile" (key, name, tag): sets the entry's password tag
//   (any value, read as 32 bits; 0 clears it).
// - "zanka_EmptyImgTexture" (key, names), "zanka_RemoveImg" (key, names):
//   the entries on the lines of names (trimmed; an empty line names no
//   entry, so the whole call is refused) are emptied / dropped.
// - "zanka_CreateImg" (key, name, version, frames = 0, position = -1): a
//   new entry with an empty sprite container.
// - "zanka_TransformImg" (key, name, version, output, options = ""): writes
//   the entry's sprite container in another version to the file output
//   (the options' palette index chooses a version-4 palette). The file is
//   written only when the transform succeeded, and then whole, replacing
//   what was there safely; a path that names an open archive's file is
//   refused.
// - "zanka_CreateVRO" (names, path): writes a new archive with one empty
//   sprite container per line of names (as given) at path, safely; answers
//   whether it was written. A path that names an open archive's file is
//   refused. Nothing is opened.
// - "zanka_ReplaceSubFile" (key, names, paths, callback): a worker
//   (ReplaceWorker.h), refused while the program is stopping.
//
// Numbers are accepted as numbers or as text holding one; file paths take '\'
// as a separator too.
void RegisterEditFunctions(ScriptFunctionTable& table);
