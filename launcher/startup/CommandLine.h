#pragma once

#include <string>
#include <string_view>

// What the launcher was asked to do on its command line.
//
// The command line is either the path of an existing file or folder (the
// thing to open in the main program) or items separated by ',', each a key
// and a value split at the first ':' (keys trimmed, values not; other keys
// ignored):
//   "open:" + percent-encoded path   what the main program is to open
//   "update:" + percent-encoded path second stage of a self-update: replace
//                                    that launcher file with this one
//   "del:" + percent-encoded path    third stage: delete that file
// The percent-encoded form is what travels from stage to stage, so a path
// holding ',' or ':' passes unharmed.
struct LauncherCommand {
  std::u16string openEncoded;  // as carried on to the next stage
  std::u16string openPlain;    // as handed to the main program
  std::u16string updatePath;   // decoded; empty when absent
  std::u16string deletePath;   // decoded; empty when absent
};

LauncherCommand ParseLauncherCommandLine(std::u16string_view text);

// The command line of a self-update stage: key + ":" + the encoded path,
// then ",open:" + the encoded thing to open.
std::u16string StageCommandLine(std::u16string_view key, std::u16string_view path, std::u16string_view openEncoded);
