#pragma once

#include <QMainWindow>
#include <QPointer>

#include "host/desktop/WindowPort.h"

class QWidget;

// The main window for the page's functions: the title actions through the
// window system's own move and window states, the window menu as a small
// menu of the program's own at the mouse. Until the window exists (and once
// it has gone) there is no window. GUI thread only.
class QtWindowPort final : public WindowPort {
 public:
  // The main window, once it exists; the port follows it until it goes.
  void SetWindow(QMainWindow* window);
  // The owner of the dialogs; null without a window.
  QWidget* Owner() const;

  bool HasWindow() override { return window_ != nullptr; }
  // Window states change after the current call, as the window system's own
  // commands do; a move starts at once, while the mouse button is down.
  void Act(TitleAction action) override;
  std::u16string Title() override;
  bool Flash() override;

 private:
  void ShowWindowMenu();

  QPointer<QMainWindow> window_;
};
