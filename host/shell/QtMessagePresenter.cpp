/*
 * Shows a notifier message in a modal box and maps the clicked button back to a MessageAnswer. The
 * box always runs on the application's thread, even when another thread asks.
 */
#include "host/shell/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

MessageAnswer ShowOnThisThread(const MessageRequest& request) {
  const bool retry = request.buttons == MessageButtons::kRetryCancel;
  QMessageBox box(IconOf(request.icon), QStringLiteral("Zan Carvester"),
                  QString::fromStdU16String(std::u16string(request.text)),
                  retry ? QMessageBox::Retry | QMessageBox::Cancel : QMessageBox::Ok);
  // Only the Retry/Cancel box needs a default; a lone Ok button needs none.
  if (retry) box.setDefaultButton(request.defaultAnswer == MessageAnswer::kRetry ? QMessageBox::Retry : QMessageBox::Cancel);
  const int button = box.exec();
  if (button == QMessageBox::Retry) return MessageAnswer::kRetry;
  if (button == QMessageBox::Cancel) return MessageAnswer::kCancel;
  return MessageAnswer::kOk;
}

}  // namespace

MessageAnswer PresentMessageBox(const MessageRequest& request) {
  // A blocking queued call from the application's thread to itself would never return, so that
  // thread shows the box directly.
  if (QThread::currentThread() == qApp->thread()) return ShowOnThisThread(request);
  MessageAnswer answer = request.defaultAnswer;
  QMetaObject::invokeMethod(
      qApp, [&request, &answer] { answer = ShowOnThisThread(request); }, Qt::BlockingQueuedConnection);
  return answer;
}
