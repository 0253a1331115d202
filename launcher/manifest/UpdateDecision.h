#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/path/ConfinedPath.h"

class PinPack;

// What the launcher does with its manifest: the checks and the choice of
// update, worked out from the manifest alone.
//
// Every path the manifest names ("/executable", "/folder", the resource and
// remove lists) must stay inside the launcher's folder: a '..' component, an
// absolute path or a drive prefix (after '\' became '/') refuses the whole
// manifest, whatever it would otherwise lead to, before anything is
// downloaded, deleted or written. So does a digest that is
// not 40 hexadecimal digits, and a size that is not a 32-bit unsigned
// decimal.

// A file that a list of the manifest names: its line as listed, and where
// the file is beneath the launcher's folder. Only the text is checked here;
// the files are reached without following links (ConfinedFolder.h).
struct ListedFile {
  std::u16string listed;
  ConfinedTarget local;
};

// One file of the resource list.
struct ResourceEntry : ListedFile {
  std::u16string url;    // where it is downloaded from
  std::optional<uint32_t> size;  // the size it must have, when the manifest says
  std::string sha1;      // the 20 bytes of its SHA-1, empty when the manifest gives none
  bool quickVerify = false;  // a file of the right size counts as current without its digest
};

struct UpdateDecision {
  enum class Kind {
    kEnd,            // end without a message (the manifest offers nothing to go on with)
    kWrongManifest,  // end with the configuration message
    kSelfUpdate,     // the launcher is not the one the manifest names
    kProgramUpdate,  // a newer program is offered: open its download page
    kResources,      // delete the remove list, bring the resources up to date, start the program
  };
  Kind kind = Kind::kEnd;
  std::string reason;  // why kEnd or kWrongManifest, for the debug output

  std::u16string title;       // the window's title, empty for the default
  std::u16string executable;  // the main program's file

  // kSelfUpdate: the addresses of the new launcher, tried in order, and the
  // SHA-1 it must have.
  std::vector<std::u16string> launcherUrls;
  std::string launcherSha1;

  // kProgramUpdate: a notice to show first (empty: none) and the page.
  std::u16string notice;
  std::u16string downloadPage;

  // kResources.
  std::u16string programFolder;          // with a trailing '/'
  std::vector<ListedFile> removeList;    // files to delete
  std::vector<ResourceEntry> resources;  // one entry a target, in the order of their addresses
};

struct DecisionInputs {
  std::u16string launcherFolder;          // with a trailing '/'
  std::string launcherSha1;               // the 20 bytes of the running launcher's SHA-1
  std::optional<int32_t> installedVersion;  // the program version public.pin held, if any
};

// The main program's file name when the manifest names none.
inline constexpr std::u16string_view kDefaultExecutable = u"Zan_Carvester";

UpdateDecision DecideUpdate(const PinPack& manifest, const DecisionInputs& inputs);
