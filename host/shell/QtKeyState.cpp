/*
 * Answers whether a key or mouse button is down, by virtual-key code. Mouse buttons and modifiers
 * come from Qt's current state on each call. Every other key is kept in down_, which an
 * application-wide event filter updates on presses and releases and empties when the application
 * is deactivated. VirtualKeyOf turns a Qt key event into the code stored in that set.
 */
#include "host/shell/QtKeyState.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Virtual-key codes that are not letters or digits.
enum VirtualKey : int32_t {
  kVkLButton = 0x01,
  kVkRButton = 0x02,
  kVkMButton = 0x04,
  kVkXButton1 = 0x05,
  kVkXButton2 = 0x06,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkNumpad0 = 0x60,
  kVkF1 = 0x70,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
};

struct KeyCode {
  int qtKey;
  int32_t virtualKey;
};

constexpr KeyCode kSpecialKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},  {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},    {Qt::Key_Pause, 0x13},    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},    {Qt::Key_PageUp, 0x21},   {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},     {Qt::Key_Left, 0x25},     {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},     {Qt::Key_Print, 0x2C},    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},    {Qt::Key_Menu, 0x5D},     {Qt::Key_NumLock, 0x90},  {Qt::Key_ScrollLock, 0x91},
    // The punctuation keys of a US keyboard, shifted or not.
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},    {Qt::Key_Equal, 0xBB},    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},     {Qt::Key_Less, 0xBC},     {Qt::Key_Minus, 0xBD},    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},    {Qt::Key_Greater, 0xBE},  {Qt::Key_Slash, 0xBF},    {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},      {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits are their digit keys.
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},        {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'},
};

constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E},    {Qt::Key_Slash, 0x6F},
};

// Linear search that returns 0 for a key the table lacks, and callers read 0 as "no code".
int32_t Find(const auto& table, int key) {
  for (const KeyCode& code : table) {
    if (code.qtKey == key) return code.virtualKey;
  }
  return 0;
}

}  // namespace

QtKeyState::QtKeyState() { qApp->installEventFilter(this); }

QtKeyState::~QtKeyState() {
  if (qApp) qApp->removeEventFilter(this);
}

int32_t QtKeyState::VirtualKeyOf(const QKeyEvent& event) {
  const int key = event.key();
  const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
  // Qt's values for digits and upper-case letters are used as the codes directly; with the keypad
  // flag a digit moves into the numpad range, so keypad 7 gives kVkNumpad0 + 7 = 0x67.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? kVkNumpad0 + (key - Qt::Key_0) : key;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  // Function keys are counted up from kVkF1: F5 gives 0x70 + 4 = 0x74 and F24 gives 0x70 + 23 =
  // 0x87.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kVkF1 + (key - Qt::Key_F1);
  // The keypad table is tried first, and only for keypad events, so keypad plus gets a different
  // code than the main-row plus; a keypad key it lacks, such as Enter, falls through to the shared
  // table.
  if (keypad) {
    if (const int32_t code = Find(kKeypadKeys, key)) return code;
  }
  return Find(kSpecialKeys, key);
}

bool QtKeyState::IsKeyDown(int32_t virtualKey) {
  // These answer from Qt's state rather than from down_, so the left and right codes of a modifier
  // cannot be told apart: kVkLShift and kVkRShift both report any Shift.
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  switch (virtualKey) {
    case kVkLButton:
      return buttons & Qt::LeftButton;
    case kVkRButton:
      return buttons & Qt::RightButton;
    case kVkMButton:
      return buttons & Qt::MiddleButton;
    case kVkXButton1:
      return buttons & Qt::BackButton;
    case kVkXButton2:
      return buttons & Qt::ForwardButton;
    case kVkShift:
    case kVkLShift:
    case kVkRShift:
      return modifiers & Qt::ShiftModifier;
    case kVkControl:
    case kVkLControl:
    case kVkRControl:
      return modifiers & Qt::ControlModifier;
    case kVkMenu:
    case kVkLMenu:
    case kVkRMenu:
      return modifiers & Qt::AltModifier;
    case kVkLWin:
    case kVkRWin:
      return modifiers & Qt::MetaModifier;
    default:
      return down_.count(virtualKey) != 0;
  }
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      // Auto-repeat events are skipped, so the repeated release and press pairs of a held key
      // never take it out of the set.
      if (key->isAutoRepeat()) break;
      if (const int32_t code = VirtualKeyOf(*key)) {
        if (event->type() == QEvent::KeyPress) {
          down_.insert(code);
        } else {
          down_.erase(code);
        }
      }
      break;
    }
    case QEvent::ApplicationDeactivate:
      // Releases made while another application has the focus never reach this filter, so all keys
      // are dropped here instead of staying down.
      down_.clear();
      break;
    default:
      break;
  }
  // The filter only watches: it hands every event on and swallows none.
  return QObject::eventFilter(watched, event);
}
