/*
 * Installs an application-wide event filter when the probe variable is set and non-empty. The
 * filter reacts to the Show event of each top-level QDialog by scheduling two timers with the
 * dialog as context. A 0 ms timer logs the dialog's class, title, and visible button and label
 * texts as compact JSON. A second timer, after the configured delay, logs the rows of the dialog's
 * visible item views and then rejects it. QPointer guards let both timers skip a dialog that has
 * already been destroyed.
 */
#include "host/shell/DialogProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/debug/DebugOutput.h"

namespace {

// Widget must provide text(); it is used with QAbstractButton and QLabel.
template <typename Widget>
QJsonArray VisibleTexts(const QDialog& dialog) {
  QJsonArray texts;
  for (const Widget* widget : dialog.findChildren<Widget*>()) {
    // Visibility is checked relative to the dialog, so widgets hidden inside it are left out even
    // before the dialog itself shows. Empty texts are skipped.
    if (widget->isVisibleTo(&dialog) && !widget->text().isEmpty()) texts.append(widget->text());
  }
  return texts;
}

std::u16string Compact(const QJsonObject& description) {
  // Compact JSON keeps each description on one debug line.
  return QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact)).toStdU16String();
}

void Describe(const QDialog& dialog) {
  const QJsonObject description{{QStringLiteral("class"), QString::fromLatin1(dialog.metaObject()->className())},
                                {QStringLiteral("title"), dialog.windowTitle()},
                                {QStringLiteral("buttons"), VisibleTexts<QAbstractButton>(dialog)},
                                {QStringLiteral("labels"), VisibleTexts<QLabel>(dialog)}};
  DebugPrintW("[DIALOG]{}\n", Compact(description));
}

// The rows a list or tree shows at its top level, each as the texts of its
// columns on the screen (a tree's hidden columns left out); at most kMaxRows.
constexpr int kMaxRows = 200;

// Rows are taken under the view's root index. A view that is not a tree gives only column 0 of
// each row. For example, a tree with columns Name, Size, Type and Date, with Size hidden, gives
// three cells per row.
QJsonArray ShownRows(const QAbstractItemView& view) {
  QJsonArray rows;
  const QAbstractItemModel* model = view.model();
  if (!model) return rows;
  const QModelIndex root = view.rootIndex();
  const auto* tree = qobject_cast<const QTreeView*>(&view);
  // Only the row count is capped at kMaxRows; every column is visited.
  for (int row = 0; row < std::min(model->rowCount(root), kMaxRows); ++row) {
    QJsonArray cells;
    for (int column = 0; column < model->columnCount(root); ++column) {
      const bool shown = tree ? !tree->isColumnHidden(column) : column == 0;
      if (shown) cells.append(model->index(row, column, root).data().toString());
    }
    rows.append(cells);
  }
  return rows;
}

// The lists and trees of the dialog that show, with what they show.
void DescribeViews(const QDialog& dialog) {
  QJsonArray views;
  for (const QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
    if (view->isVisibleTo(&dialog)) views.append(ShownRows(*view));
  }
  // Nothing is logged for a dialog without visible item views.
  if (views.isEmpty()) return;
  const QJsonObject description{{QStringLiteral("class"), QString::fromLatin1(dialog.metaObject()->className())},
                                {QStringLiteral("views"), views}};
  DebugPrintW("[DIALOG-VIEWS]{}\n", Compact(description));
}

// Watches every widget's showing for the dialogs among them.
class DialogProbe final : public QObject {
 public:
  // Parented to qApp, so the filter object lives as long as the application.
  explicit DialogProbe(int shownMs) : QObject(qApp), shownMs_(shownMs) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every path returns false, so the filter only observes and never consumes an event.
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    // Show also arrives for other widgets and for dialogs embedded in a window; only top-level
    // dialogs are probed.
    if (!dialog || !dialog->isWindow()) return false;
    // Described once its first layout is done, when it reads as it shows.
    QPointer<QDialog> shown(dialog);
    // With the dialog as context, the timer is dropped if the dialog is destroyed first; the
    // QPointer check guards the call as well.
    QTimer::singleShot(0, dialog, [shown] { if (shown) Describe(*shown); });
    // Each Show event schedules its own pair of timers, so a dialog shown again is described and
    // closed again.
    QTimer::singleShot(shownMs_, dialog, [shown] {
      if (!shown) return;
      DescribeViews(*shown);
      // reject() closes the dialog as Escape would, so a modal exec() returns Rejected.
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
  // atoi gives 0 for text that is not a number, and both timers then run at 0 ms.
  const int shownMs = std::atoi(value);
  DebugPrintW("[INFO]Dialogs are described and closed after {} ms\n", shownMs);
  // A filter on qApp sees the events of every object in the application.
  qApp->installEventFilter(new DialogProbe(shownMs));
}
