/*
 * Tests QtKeyState with key events sent straight to a widget, where the application-wide filter
 * sees them. One test follows presses, releases, auto-repeat and deactivation through IsKeyDown;
 * the other checks VirtualKeyOf against expected codes.
 */
#include "host/shell/QtKeyState.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>

#include "host/shell/TestApplication.h"

namespace {

// sendEvent delivers the event at once, so the filter has updated the set before the call returns.
void Send(QWidget& widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
  QKeyEvent event(type, key, modifiers, QString(), repeat);
  QApplication::sendEvent(&widget, &event);
}

TEST(QtKeyStateTest, KeysPressedOverTheProgramsWindows) {
  TestApplication();
  QtKeyState keys;
  QWidget widget;
  Send(widget, QEvent::KeyPress, Qt::Key_A);
  Send(widget, QEvent::KeyPress, Qt::Key_F5);
  // Shift+1 arrives as Key_Exclam, which the shared table maps to '1'.
  Send(widget, QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier);
  Send(widget, QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier);
  EXPECT_TRUE(keys.IsKeyDown('A'));
  EXPECT_TRUE(keys.IsKeyDown(0x74));
  EXPECT_TRUE(keys.IsKeyDown('1'));
  // The keypad press was stored as 0x60 + 7 = 0x67, so plain '7' stays up.
  EXPECT_TRUE(keys.IsKeyDown(0x67));
  EXPECT_FALSE(keys.IsKeyDown('7'));
  EXPECT_FALSE(keys.IsKeyDown('B'));

  // A shifted key released after its shift is released as its plain key.
  Send(widget, QEvent::KeyRelease, Qt::Key_1);
  // Releasing Key_1 gives '1', the same code the Key_Exclam press stored, so it clears that entry.
  EXPECT_FALSE(keys.IsKeyDown('1'));
  Send(widget, QEvent::KeyRelease, Qt::Key_A, {}, true);  // auto-repeat: still down
  EXPECT_TRUE(keys.IsKeyDown('A'));
  Send(widget, QEvent::KeyRelease, Qt::Key_A);
  EXPECT_FALSE(keys.IsKeyDown('A'));

  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  // Deactivation sent to qApp reaches the filter and empties the set, so F5 is released without a
  // release event.
  EXPECT_FALSE(keys.IsKeyDown(0x74));
  // Nothing holds the mouse or a modifier here.
  for (const int32_t code : {0x01, 0x02, 0x10, 0x11, 0x12, 0xA0, 0x5B}) EXPECT_FALSE(keys.IsKeyDown(code)) << code;
}

TEST(QtKeyStateTest, VirtualKeyCodes) {
  TestApplication();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int32_t code;
  };
  // Key_Shift has no code here, because modifiers are answered from Qt's state, not from events.
  const Case cases[] = {
      {Qt::Key_Z, {}, 'Z'},          {Qt::Key_0, {}, '0'},          {Qt::Key_F24, {}, 0x87},
      {Qt::Key_Escape, {}, 0x1B},    {Qt::Key_Return, {}, 0x0D},    {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
      {Qt::Key_Left, {}, 0x25},      {Qt::Key_Delete, {}, 0x2E},    {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
      {Qt::Key_Plus, {}, 0xBB},      {Qt::Key_BraceLeft, {}, 0xDB}, {Qt::Key_Shift, {}, 0},
      {Qt::Key_unknown, {}, 0},
  };
  for (const Case& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(QtKeyState::VirtualKeyOf(event), c.code) << std::hex << c.key;
  }
}

}  // namespace
