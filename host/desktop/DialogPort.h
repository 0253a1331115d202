#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/desktop/FileDialogRequest.h"

// What a folder dialog is asked to do.
struct FolderDialogRequest {
  std::u16string title;        // empty: the toolkit's title
  std::u16string startFolder;  // empty: the toolkit's choice
  bool allowNewFolder = true;
};

// What a message box shows (MessageBoxStyle.h reads the style word).
struct MessageBoxRequest {
  std::u16string text;
  std::u16string caption;
  uint32_t style = 0;
};

// The system's dialogs as the page's functions see them. The program
// implements them over its toolkit (modal, owned by the main window); tests
// and headless runs use stand-ins. Called on the page's thread only; each
// call returns when the user has answered.
class DialogPort {
 public:
  virtual ~DialogPort() = default;

  // The chosen files' full paths (one, or one or more for kMultiOpen);
  // nothing when the dialog was cancelled or failed.
  virtual std::optional<std::vector<std::u16string>> ChooseFiles(const FileDialogRequest& request) = 0;
  // The chosen folder's path; nothing when cancelled.
  virtual std::optional<std::u16string> ChooseFolder(const FolderDialogRequest& request) = 0;
  // The id of the button the user pressed (MessageBoxStyle.h).
  virtual int32_t ShowMessageBox(const MessageBoxRequest& request) = 0;
};
