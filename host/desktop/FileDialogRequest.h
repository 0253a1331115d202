#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a file dialog is asked to do.
struct FileDialogRequest {
  enum class Mode { kOpen, kMultiOpen, kSave };
  Mode mode = Mode::kSave;
  // The name the dialog starts with (a full path selects its folder too).
  std::u16string fileName;
  // The folder it starts in; empty: the toolkit's choice.
  std::u16string folder;
  // Name filters in the toolkit's form, "description (pattern pattern ...)";
  // empty: every file.
  std::vector<std::u16string> filters;
  // Appended to a name typed without an extension, without its '.'.
  std::u16string defaultSuffix;
  bool mustExist = false;         // open: only files that exist can be chosen
  bool confirmOverwrite = false;  // save: choosing an existing file asks first
  bool showHidden = false;
  bool resolveLinks = true;       // a chosen link gives its target's path
};

// The flag bits of the page's file dialogs (the Windows OFN_* values that
// pages were written for) that mean something here.
enum FileDialogFlag : uint32_t {
  kOfnOverwritePrompt = 0x2,
  kOfnHideReadOnly = 0x4,
  kOfnAllowMultiSelect = 0x200,
  kOfnFileMustExist = 0x1000,
  kOfnExplorer = 0x80000,
  kOfnNoDereferenceLinks = 0x100000,
  kOfnForceShowHidden = 0x10000000,
};

// The page's arguments of "fileDialog", read as its texts and flag word:
// mode "MULTIOPEN" or "OPEN" (letter case aside) opens files and adds
// OFN_FILEMUSTEXIST (with OFN_ALLOWMULTISELECT for "MULTIOPEN"); any other
// mode saves and adds OFN_OVERWRITEPROMPT. The other bits of flags keep
// their meaning (hidden files, links). A default extension loses its
// leading '.'.
FileDialogRequest MakeFileDialogRequest(std::u16string_view mode, std::u16string fileName, std::u16string folder,
                                        std::u16string_view filter, std::u16string_view defaultExtension,
                                        uint32_t flags);

// The name filters of a filter text written as
// "description|pattern;pattern|description|pattern...": one filter
// "description (patterns)" per pair, in order. Each pattern is listed in
// lower and in upper case as well, since names here tell letter case apart
// where the pages' users expect "*.png" to find "A.PNG"; "*.*" means every
// file ("*"). A description without a pattern, and empty pairs, are dropped.
std::vector<std::u16string> FileDialogNameFilters(std::u16string_view filter);
