#pragma once

class ScriptFunctionTable;

// The page's functions that open and close archives and browse their
// entries and frames, all answered within the call: "zanka_ParseFile",
// "zanka_CloseFile", "zanka_FormatSubFilesList", "zanka_FormatImgNodesList",
// "zanka_SubFileExisted", "zanka_GetSubFileCount", "zanka_GetSubFileInfo",
// "zanka_GetImgNodeCount" and "zanka_GetImgNodeInfo".
//
// An archive is named by the path text that opened it (ArchiveRegistry.h);
// an entry by its full name, letter case aside, or by its position written
// as U+0007 and decimal digits ("zanka_SubFileExisted" takes names only).
// Each function holds the archive's lock while it reads the archive and lets
// it go before it answers; an archive that stays busy counts as not open.
// Arguments that must be text and are not, an archive that is not open and a
// missing entry give each function's failure value; no function throws into
// the page.
void RegisterBrowseFunctions(ScriptFunctionTable& table);
