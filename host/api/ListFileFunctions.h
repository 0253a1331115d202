#pragma once

class ScriptFunctionTable;

// The page's functions for list files and packed files:
// - "zanka_UnpackListFile" (list path, optional path): the records of a list
//   file, each [path, size, flag, digest type, digest text], in the list's
//   order; with a path (trimmed, not empty) the one record of that path,
//   letter case aside, or undefined; undefined when the list is not text,
//   does not open or does not load.
// - "zanka_EnumListFile" (list path, options, callback): walks the list on a
//   worker (ListFileCheck.h); options holds "VerifyFile" to check the sizes
//   of the listed files, with "VerifyStrictMode" their digests too (words
//   ended by ',' or the end of the text, letter case counts). False when the
//   list path is not text.
// - "zanka_TryUnpackFromFile" (sources, targets, optional callback): unpacks
//   on a worker (PackedFileUnpack.h). False when either text is not text.
// The workers answer as every worker function does (ScriptDispatcher.h).
void RegisterListFileFunctions(ScriptFunctionTable& table);
