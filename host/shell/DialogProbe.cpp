#include "host/shell/DialogProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

#include "common/debug/DebugOutput.h"

namespace {

template <typename Widget>
QJsonArray VisibleTexts(const QDialog& dialog) {
  QJsonArray texts;
  for (const Widget* widget : dialog.findChildren<Widget*>()) {
    if (widget->isVisibleTo(&dialog) && !widget->text().isEmpty()) texts.append(widget->text());
  }
  return texts;
}

void Describe(const QDialog& dialog) {
  const QJsonObject description{{QStringLiteral("class"), QString::fromLatin1(dialog.metaObject()->className())},
                                {QStringLiteral("title"), dialog.windowTitle()},
                                {QStringLiteral("buttons"), VisibleTexts<QAbstractButton>(dialog)},
                                {QStringLiteral("labels"), VisibleTexts<QLabel>(dialog)}};
  DebugPrintW("[DIALOG]{}\n",
              QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact)).toStdU16String());
}

// Watches every widget's showing for the dialogs among them.
class DialogProbe final : public QObject {
 public:
  explicit DialogProbe(int shownMs) : QObject(qApp), shownMs_(shownMs) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    // Described once its first layout is done, when it reads as it shows.
    QPointer<QDialog> shown(dialog);
    QTimer::singleShot(0, dialog, [shown] { if (shown) Describe(*shown); });
    QTimer::singleShot(shownMs_, dialog, [shown] {
      if (!shown) return;
      shown->reject();
      DebugPrintW("[INFO]Dialog closed: {}\n", QString::fromLatin1(shown->metaObject()->className()).toStdU16String());
    });
    return false;
  }

 private:
  int shownMs_;
};

}  // namespace

void InstallDialogProbe() {
  const char* value = std::getenv(kDialogProbeVariable);
  if (!value || !value[0]) return;
  const int shownMs = std::atoi(value);
  DebugPrintW("[INFO]Dialogs are described and closed after {} ms\n", shownMs);
  qApp->installEventFilter(new DialogProbe(shownMs));
}
