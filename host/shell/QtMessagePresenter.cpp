#include "host/shell/QtMessagePresenter.h"

#include <QMessageBox>

#include "common/qt/GuiThread.h"
#include "common/qt/MessageIcon.h"

namespace {

MessageAnswer ShowOnThisThread(const MessageRequest& request) {
  const bool retry = request.buttons == MessageButtons::kRetryCancel;
  QMessageBox box(ToQtIcon(request.icon), QStringLiteral("Zan Carvester"),
                  QString::fromStdU16String(std::u16string(request.text)),
                  retry ? QMessageBox::Retry | QMessageBox::Cancel : QMessageBox::Ok);
  if (retry) box.setDefaultButton(request.defaultAnswer == MessageAnswer::kRetry ? QMessageBox::Retry : QMessageBox::Cancel);
  const int button = box.exec();
  if (button == QMessageBox::Retry) return MessageAnswer::kRetry;
  if (button == QMessageBox::Cancel) return MessageAnswer::kCancel;
  return MessageAnswer::kOk;
}

}  // namespace

MessageAnswer PresentMessageBox(const MessageRequest& request) {
  return RunOnGuiThread([&request] { return ShowOnThisThread(request); }, request.defaultAnswer);
}
