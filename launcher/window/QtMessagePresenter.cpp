#include "launcher/window/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "common/notify/Notifier.h"
#include "common/qt/GuiThread.h"
#include "common/qt/MessageIcon.h"

namespace {

QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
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
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QMessageBox::StandardButtons buttons = request.buttons == MessageButtons::kRetryCancel
                                                   ? QMessageBox::Retry | QMessageBox::Cancel
                                                   : QMessageBox::StandardButtons(QMessageBox::Ok);
  QWidget* owner = Owner() ? Owner().data() : QApplication::activeWindow();
  QMessageBox box(ToQtIcon(request.icon), QString(), text, buttons, owner);
  box.setDefaultButton(ToQt(request.defaultAnswer));
  switch (box.exec()) {
    case QMessageBox::Retry:
      return MessageAnswer::kRetry;
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    default:
      return request.buttons == MessageButtons::kRetryCancel ? MessageAnswer::kCancel : MessageAnswer::kOk;
  }
}

}  // namespace

void InstallQtMessagePresenter() {
  SetMessagePresenter([](const MessageRequest& request) {
    return RunOnGuiThread([&request] { return Show(request); }, request.defaultAnswer);
  });
}

void SetMessageOwner(QWidget* owner) { Owner() = owner; }
