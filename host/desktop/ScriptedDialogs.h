#pragma once

#include <cstddef>
#include <string>

#include "host/desktop/DialogPort.h"

// Dialogs answered from a file instead of by a user: for the end-to-end
// tests of the page's dialogs, which nobody can click. The program uses it
// only when the environment variable ZAN_DIALOG_ANSWERS names such a file
// (kAnswersVariable); it is off by default.
//
// Every dialog and message box takes the next line of the file (UTF-8; the
// file is read again at every call, so a test may add lines as it goes):
// - a file dialog: the chosen paths joined by '|'; an empty line cancels;
// - a folder dialog: the chosen path; an empty line cancels;
// - a message box: the id of the pressed button; an empty line, or one that
//   is not a number, presses the default button.
// Calls beyond the last line are cancelled and message boxes take their
// default button. Each request is written to the debug output
// ("[INFO]Dialog: ..."), so that tests can check what was asked.
class ScriptedDialogs final : public DialogPort {
 public:
  static constexpr char kAnswersVariable[] = "ZAN_DIALOG_ANSWERS";

  explicit ScriptedDialogs(std::string answersFile) : answersFile_(std::move(answersFile)) {}

  std::optional<std::vector<std::u16string>> ChooseFiles(const FileDialogRequest& request) override;
  std::optional<std::u16string> ChooseFolder(const FolderDialogRequest& request) override;
  int32_t ShowMessageBox(const MessageBoxRequest& request) override;

 private:
  // The next line; nothing beyond the last one.
  std::optional<std::u16string> NextAnswer();

  std::string answersFile_;
  size_t used_ = 0;
};
