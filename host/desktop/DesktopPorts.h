#pragma once

class DialogPort;
class KeyStatePort;
class WindowPort;

// The ports through which the page's functions reach the desktop. A null
// port acts as a desktop without it: no main window, every dialog cancelled
// and every message box answered with its default button, no key down. The
// ports must outlive the function table they are given to.
struct DesktopPorts {
  WindowPort* window = nullptr;
  DialogPort* dialogs = nullptr;
  KeyStatePort* keys = nullptr;
};
