#pragma once

#include <memory>

#include "host/desktop/DialogPort.h"

class QPrinter;
class QWidget;
class QtWindowPort;

// The system's dialogs for the page: QFileDialog and QMessageBox, modal and
// owned by the main window. The file and folder dialogs are Qt's own, never
// the desktop's, so that they speak the page's language (ProgramLanguage.h)
// as the message boxes and the print dialog do, down to the sizes and dates
// of their file lists (PageLocaleFileModel.h). A session that cannot ask
// anybody (IsInteractiveSession false: ZAN_NONINTERACTIVE=1 or no display)
// never shows one: dialogs are cancelled and message boxes answer their
// default button at once. GUI thread only.
class QtDialogs final : public DialogPort {
 public:
  explicit QtDialogs(QtWindowPort& window) : window_(window) {}

  std::optional<std::vector<std::u16string>> ChooseFiles(const FileDialogRequest& request) override;
  std::optional<std::u16string> ChooseFolder(const FolderDialogRequest& request) override;
  int32_t ShowMessageBox(const MessageBoxRequest& request) override;

 private:
  QtWindowPort& window_;
};

// The program's dialogs: QtDialogs, or, when the environment variable
// ZAN_DIALOG_ANSWERS names a file, the answers of that file
// (ScriptedDialogs.h), for end-to-end tests of the page.
std::unique_ptr<DialogPort> MakeProgramDialogs(QtWindowPort& window);

// The print dialog: sets printer up as the user chose; false when cancelled.
// Where nobody can be asked, or the dialogs are answered from a file, the
// page can still be printed to a PDF file: dialogs' save dialog names it
// (QtDialogs cancels it when nobody can be asked). GUI thread only.
bool ChoosePrinter(QPrinter& printer, DialogPort& dialogs, QWidget* owner);
