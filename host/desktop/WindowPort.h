#pragma once

#include <string>

// The actions of the page's own title bar on the main window.
enum class TitleAction {
  kMoveStart,       // the window follows the mouse, as when its title bar is dragged
  kMoveEnd,         // that move ends (the window system ends it with the button anyway)
  kMinimize,
  kMaximize,
  kRestore,
  kClose,           // closes as the window's close button does, after the current call
  kQuit,            // closes after the current call without asking the page first:
                    // the page itself asked for it
  kToggleMaximize,  // as a double click on a title bar
  kWindowMenu,      // the window's menu (restore, minimise, maximise, close) at the mouse
};

// The main window as the page's functions see it. The program implements it
// over its toolkit; tests use a fake. Called on the page's thread only. Every
// member does nothing (or gives false, an empty text) while there is no main
// window: before it exists and after it has gone.
class WindowPort {
 public:
  virtual ~WindowPort() = default;

  virtual bool HasWindow() = 0;
  // Does not wait for the action to be carried out; kClose in particular only
  // asks for the close, which runs as the window's own close does.
  virtual void Act(TitleAction action) = 0;
  // The window's title.
  virtual std::u16string Title() = 0;
  // Draws the user's attention to the window (the taskbar entry flashes or
  // is marked urgent), without raising it. False without a window.
  virtual bool Flash() = 0;
};
