#pragma once

#include <QObject>

#include <set>

#include "host/desktop/KeyStatePort.h"

class QKeyEvent;

// Which keys are down, for the page: mouse buttons and the modifier keys as
// the window system has them now; every other key as the program's windows
// saw it pressed and released (the page asks about keys pressed over its
// window). Keys are forgotten when the program loses the focus. GUI thread
// only; made after the application object.
class QtKeyState final : public QObject, public KeyStatePort {
  Q_OBJECT

 public:
  QtKeyState();
  ~QtKeyState() override;

  bool IsKeyDown(int32_t virtualKey) override;

  // The virtual-key code of a key event; 0 for a key without one.
  static int32_t VirtualKeyOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::set<int32_t> down_;
};
