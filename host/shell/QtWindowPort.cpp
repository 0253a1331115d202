/*
 * Carries the page's title-bar actions and queries out to the main window that SetWindow sets.
 * Each method that uses the window checks it for null first. ShowWindowMenu is reached only
 * through Act, after its check.
 */
#include "host/shell/QtWindowPort.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QWindow>

#include "common/debug/DebugOutput.h"
#include "host/shell/MainWindow.h"

namespace {

// Runs change on the window after the current call.
void Later(QMainWindow* window, void (QWidget::*change)()) {
  // Queued, the change runs from the event loop after the page's call returns, not inside it.
  QMetaObject::invokeMethod(window, change, Qt::QueuedConnection);
}

}  // namespace

void QtWindowPort::SetWindow(QMainWindow* window) { window_ = window; }

QWidget* QtWindowPort::Owner() const { return window_.data(); }

void QtWindowPort::Act(TitleAction action) {
  QMainWindow* window = window_.data();
  if (window == nullptr) return;
  switch (action) {
    case TitleAction::kMoveStart:
      // startSystemMove lets the window system drag the window with the pressed mouse button; with
      // no native window, or no support for this, the move is only logged.
      if (QWindow* handle = window->windowHandle(); !handle || !handle->startSystemMove()) {
        DebugPrintW("[INFO]The window system does not move the window for the page\n");
      }
      return;
    case TitleAction::kMoveEnd:
      // The window system ends its move with the mouse button.
      return;
    case TitleAction::kMinimize:
      return Later(window, &QWidget::showMinimized);
    case TitleAction::kMaximize:
      return Later(window, &QWidget::showMaximized);
    case TitleAction::kRestore:
      return Later(window, &QWidget::showNormal);
    case TitleAction::kClose:
      QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
      return;
    case TitleAction::kQuit:
      // Quit closes a MainWindow through CloseWithoutAsking, and any other window with a plain
      // close.
      if (auto* main = qobject_cast<MainWindow*>(window)) {
        QMetaObject::invokeMethod(main, &MainWindow::CloseWithoutAsking, Qt::QueuedConnection);
        return;
      }
      QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
      return;
    case TitleAction::kToggleMaximize:
      // The maximized state is read when the action arrives, and the opposite change is queued.
      return Later(window, window->isMaximized() ? &QWidget::showNormal : &QWidget::showMaximized);
    case TitleAction::kWindowMenu:
      return ShowWindowMenu();
  }
}

void QtWindowPort::ShowWindowMenu() {
  QMainWindow* window = window_.data();
  auto* menu = new QMenu(window);
  // The menu deletes itself when it closes, so the new menu made on each call does not pile up
  // under the window.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Restore is enabled only when the window is maximized or minimized, and Maximize only when it
  // is not maximized.
  const bool normal = !window->isMaximized() && !window->isMinimized();
  menu->addAction(QObject::tr("Restore"), window, &QWidget::showNormal)->setEnabled(!normal);
  menu->addAction(QObject::tr("Minimize"), window, &QWidget::showMinimized);
  menu->addAction(QObject::tr("Maximize"), window, &QWidget::showMaximized)->setEnabled(!window->isMaximized());
  menu->addSeparator();
  menu->addAction(QObject::tr("Close"), window, &QWidget::close);
  // Not modal: the page's call returns at once and the menu stays until
  // the user picks an entry or clicks elsewhere.
  menu->popup(QCursor::pos());
}

std::u16string QtWindowPort::Title() {
  return window_ ? window_->windowTitle().toStdU16String() : std::u16string();
}

bool QtWindowPort::Flash() {
  if (!window_) return false;
  QApplication::alert(window_.data());
  return true;
}
