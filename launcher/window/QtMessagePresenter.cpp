/*
 * Shows notifier messages in a QMessageBox on the GUI thread, parented to the owner set through
 * SetMessageOwner or else to the active window. A request from another thread is carried to the
 * GUI thread by a blocking queued call, and its answer is returned to the caller.
 */
#include "launcher/window/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "common/notify/Notifier.h"

namespace {

QPointer<QWidget>& Owner() {
  // A QPointer becomes null when its widget is destroyed, so an owner that is gone falls back to
  // the active window.
  static QPointer<QWidget> owner;
  return owner;
}

QMessageBox::Icon ToQt(MessageIcon icon) {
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

QMessageBox::StandardButton ToQt(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::kRetry:
      return QMessageBox::Retry;
    case MessageAnswer::kCancel:
      return QMessageBox::Cancel;
    case MessageAnswer::kOk:
      break;
  }
  return QMessageBox::Ok;
}

MessageAnswer Show(const MessageRequest& request) {
  QString text = QString::fromStdU16String(std::u16string(request.text));
  // CRLF line ends become plain LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QMessageBox::StandardButtons buttons = request.buttons == MessageButtons::kRetryCancel
                                                   ? QMessageBox::Retry | QMessageBox::Cancel
                                                   : QMessageBox::StandardButtons(QMessageBox::Ok);
  QWidget* owner = Owner() ? Owner().data() : QApplication::activeWindow();
  QMessageBox box(ToQt(request.icon), QString(), text, buttons, owner);
  box.setDefaultButton(ToQt(request.defaultAnswer));
  switch (box.exec()) {
    case QMessageBox::Retry:
      return MessageAnswer::kRetry;
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    default:
      // Any other result of exec counts as Cancel for a retry question and as Ok otherwise.
      return request.buttons == MessageButtons::kRetryCancel ? MessageAnswer::kCancel : MessageAnswer::kOk;
  }
}

}  // namespace

void InstallQtMessagePresenter() {
  SetMessagePresenter([](const MessageRequest& request) {
    QApplication* app = qApp;
    // Without a QApplication nothing is shown and the default answer is returned.
    if (app == nullptr) return request.defaultAnswer;
    if (QThread::currentThread() == app->thread()) return Show(request);
    MessageAnswer answer = request.defaultAnswer;
    // answer is captured by reference, which holds because the caller waits until Show has run.
    QMetaObject::invokeMethod(app, [&] { answer = Show(request); }, Qt::BlockingQueuedConnection);
    return answer;
  });
}

void SetMessageOwner(QWidget* owner) { Owner() = owner; }
