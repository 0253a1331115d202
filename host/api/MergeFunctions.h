#pragma once

class ScriptFunctionTable;

// "zanka_MergeImg" (key, target, sources, format selector = 0, merge options
// = "", callback): lays the frames of the sources (one a line) over each
// other into the sprite entry target of the open archive under key, on a
// worker (MergeWorker.h), answering as every worker function does
// (ScriptDispatcher.h); refused while the program is stopping, and false
// when the key, the target or the sources are not text. The selector may be
// a number or text holding one; optional arguments of another kind take
// their defaults.
void RegisterMergeFunctions(ScriptFunctionTable& table);
