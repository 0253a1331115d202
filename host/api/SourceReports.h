#pragma once

#include <string>
#include <vector>

#include "formats/callback/VroCallback.h"

class ReportChannel;

// The report routine of the workers whose operation names its sources by
// their position: the rebuild of "zanka_ReplaceSubFile" reports a replaced
// entry with the position of its replacement file, the merge a source with
// its position among the source lines. The page is told what the position
// stands for instead.
//
// A record of `operation` (letter case aside) whose target is a number
// (IsNumericString) gets sources[that number] as its target, "N/A" when the
// number is past the list; then it goes through channel.Report. Records of
// other operations, and targets that are no number (paths), pass unchanged:
// only what the operation itself numbered is renamed. The channel must
// outlive the callback.
VroCallback NamingSourcesCallback(ReportChannel& channel, std::u16string operation,
                                  std::vector<std::u16string> sources);
