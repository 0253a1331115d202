/*
 * Shows the page's file, folder and message-box requests with Qt widgets and returns the answers
 * in the page's terms: a list of paths, one folder or a button id. Each QtDialogs method first
 * checks IsInteractiveSession and returns at once when nobody can be asked. MakeProgramDialogs
 * picks between these widgets and ScriptedDialogs from an environment variable. ChoosePrinter
 * reads the same variable to choose between the print dialog and a PDF file name asked of a
 * DialogPort.
 */
#include "host/shell/QtDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <map>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "host/desktop/MessageBoxStyle.h"
#include "host/desktop/ScriptedDialogs.h"
#include "host/shell/PageLocaleFileModel.h"
#include "host/shell/ProgramTexts.h"
#include "host/shell/QtWindowPort.h"

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

QMessageBox::Icon IconOf(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kError:
      return QMessageBox::Critical;
    case MessageBoxIcon::kQuestion:
      return QMessageBox::Question;
    case MessageBoxIcon::kWarning:
      return QMessageBox::Warning;
    case MessageBoxIcon::kInformation:
      return QMessageBox::Information;
    case MessageBoxIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The button of an id: a standard one where the toolkit has it.
QAbstractButton* AddButton(QMessageBox& box, int32_t id) {
  switch (id) {
    case kIdOk:
      return box.addButton(QMessageBox::Ok);
    case kIdCancel:
      return box.addButton(QMessageBox::Cancel);
    case kIdAbort:
      return box.addButton(QMessageBox::Abort);
    case kIdRetry:
      return box.addButton(QMessageBox::Retry);
    case kIdIgnore:
      return box.addButton(QMessageBox::Ignore);
    case kIdYes:
      return box.addButton(QMessageBox::Yes);
    case kIdNo:
      return box.addButton(QMessageBox::No);
    case kIdTryAgain:
      // The two ids without a standard button get text buttons in the accept role, labelled
      // through ProgramText so that they follow the program's language.
      return box.addButton(ProgramText("Try Again"), QMessageBox::AcceptRole);
    case kIdContinue:
      return box.addButton(ProgramText("Continue"), QMessageBox::AcceptRole);
    default:
      return nullptr;
  }
}

// Qt's own file dialog, never the desktop's, so that everything in it (its
// buttons, and the sizes and dates of its file list) is in the program's
// language.
void UseProgramLanguage(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The proxy model is parented to the dialog, so it is deleted along with the dialog.
  dialog.setProxyModel(new PageLocaleFileModel(&dialog));
}

}  // namespace

std::optional<std::vector<std::u16string>> QtDialogs::ChooseFiles(const FileDialogRequest& request) {
  if (!IsInteractiveSession()) return std::nullopt;
  using Mode = FileDialogRequest::Mode;
  QFileDialog dialog(window_.Owner());
  UseProgramLanguage(dialog);
  // kMultiOpen ignores mustExist, because ExistingFiles already asks for files that exist.
  dialog.setAcceptMode(request.mode == Mode::kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (request.mode == Mode::kMultiOpen) {
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  // The request's flags say what to do and Qt's options say what not to do, hence the negations:
  // confirmOverwrite true clears DontConfirmOverwrite.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  dialog.setOption(QFileDialog::DontResolveSymlinks, !request.resolveLinks);
  if (request.showHidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
  if (!request.filters.empty()) {
    QStringList filters;
    for (const std::u16string& filter : request.filters) filters << Q(filter);
    dialog.setNameFilters(filters);
  }
  if (!request.folder.empty()) dialog.setDirectory(Q(request.folder));
  if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
  if (!request.defaultSuffix.empty()) dialog.setDefaultSuffix(Q(request.defaultSuffix));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::u16string> chosen;
  for (const QString& path : dialog.selectedFiles()) chosen.push_back(path.toStdU16String());
  // An accepted dialog with no selected path is reported as nullopt, the same as a cancel.
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

std::optional<std::u16string> QtDialogs::ChooseFolder(const FolderDialogRequest& request) {
  if (!IsInteractiveSession()) return std::nullopt;
  QFileDialog dialog(window_.Owner());
  UseProgramLanguage(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::ReadOnly, !request.allowNewFolder);
  if (!request.title.empty()) dialog.setWindowTitle(Q(request.title));
  if (!request.startFolder.empty()) dialog.setDirectory(Q(request.startFolder));
  // Only the first selected path is returned, and ReadOnly, set when allowNewFolder is false,
  // keeps the dialog from making new folders.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdU16String();
}

int32_t QtDialogs::ShowMessageBox(const MessageBoxRequest& request) {
  const MessageBoxStyle style = ReadMessageBoxStyle(request.style);
  // With nobody to ask, the answer is the default button that the style names, without showing a
  // box.
  if (!IsInteractiveSession()) return style.defaultButton;
  QMessageBox box(IconOf(style.icon), Q(request.caption), Q(request.text), QMessageBox::NoButton, window_.Owner());
  std::map<QAbstractButton*, int32_t> ids;
  for (const int32_t id : style.buttons) {
    QAbstractButton* button = AddButton(box, id);
    // The map turns the clicked button back into the page's id, for standard and text buttons
    // alike.
    ids[button] = id;
    if (id == style.defaultButton) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    if (id == style.escapeButton) box.setEscapeButton(button);
  }
  box.exec();
  const auto clicked = ids.find(box.clickedButton());
  if (clicked != ids.end()) return clicked->second;
  // When no mapped button was clicked, the answer is the escape button, or the default button when
  // the escape id is 0.
  return style.escapeButton != 0 ? style.escapeButton : style.defaultButton;
}

namespace {

// The file of the dialogs' answers, when they are answered from one.
const char* AnswersFile() {
  const char* answers = std::getenv(ScriptedDialogs::kAnswersVariable);
  // An unset variable and an empty one both mean there is no answers file.
  return answers && answers[0] ? answers : nullptr;
}

}  // namespace

std::unique_ptr<DialogPort> MakeProgramDialogs(QtWindowPort& window) {
  if (const char* answers = AnswersFile()) {
    DebugPrintW("[INFO]Dialogs answered from {}\n", answers);
    return std::make_unique<ScriptedDialogs>(answers);
  }
  return std::make_unique<QtDialogs>(window);
}

bool ChoosePrinter(QPrinter& printer, DialogPort& dialogs, QWidget* owner) {
  // The print dialog appears only in an interactive session without an answers file; otherwise the
  // page is printed to a PDF whose name the dialogs' save request supplies.
  if (!AnswersFile() && IsInteractiveSession()) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
  }
  FileDialogRequest request;
  request.mode = FileDialogRequest::Mode::kSave;
  // The suggested name is the document name plus ".pdf", or "page.pdf" when the document has no
  // name; a document named "report" suggests "report.pdf".
  request.fileName = (printer.docName().isEmpty() ? QStringLiteral("page") : printer.docName()).toStdU16String() + u".pdf";
  request.filters = {u"PDF (*.pdf)"};
  request.defaultSuffix = u"pdf";
  request.confirmOverwrite = true;
  const std::optional<std::vector<std::u16string>> chosen = dialogs.ChooseFiles(request);
  if (!chosen || chosen->empty()) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdU16String(chosen->front()));
  return true;
}
