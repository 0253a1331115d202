#pragma once

#include <cstdint>
#include <string>

class ReportChannel;
class ZANKaCore;

// Exit codes of the worker of "zanka_ReplaceSubFile".
enum : int32_t {
  kReplaceDone = 0,       // rebuilt and swapped in (or the page declined the swap)
  kReplaceNoArchive = 1,  // no open archive under the key, or it stayed busy
  kReplaceFailed = 2,     // lists of different lengths, a missing entry, a file that
                          // does not open, a refused question or a failed swap
};

// The work of "zanka_ReplaceSubFile": the entries named on the lines of
// names (each trimmed; empty lines stay and name no entry) take the content
// of the files on the same lines of paths, in one rebuild of the open
// archive that key names (EditedArchive.h), which swaps the new archive in
// whole or leaves the old one. A path given on several lines is opened once
// and gives its content to each of those entries. A file that does not open
// is asked about by the rebuild (2 tries again).
//
// Reports go through channel (the taskbar shows the progress); the rebuild's
// report about a replaced entry carries the path of the file that replaces
// it as target. With a page callback a final report ends it ("ReplaceSubFile",
// subject names and target paths as given). The result is the exit code.
int32_t RunReplaceSubFile(ZANKaCore& core, ReportChannel& channel, const std::u16string& key,
                          const std::u16string& names, const std::u16string& paths);
