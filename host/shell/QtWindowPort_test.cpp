/*
 * Exercises one QtWindowPort across a window's life: with no window, where every call is a no-op
 * and Flash is false; with a shown QMainWindow, where the title is read, state changes are
 * deferred and the window menu is built; and after the window is deleted, where the port has no
 * window again.
 */
#include "host/shell/QtWindowPort.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "host/shell/TestApplication.h"

namespace {

// States change after the page's call, as the window system's commands do;
// the window menu is ours; nothing happens once the window has gone.
TEST(QtWindowPortTest, ActionsOnTheMainWindow) {
  TestApplication();
  QtWindowPort port;
  EXPECT_FALSE(port.HasWindow());
  EXPECT_FALSE(port.Flash());
  port.Act(TitleAction::kClose);

  auto* window = new QMainWindow;
  window->setWindowTitle(QStringLiteral("Title of the page"));
  window->show();
  port.SetWindow(window);
  EXPECT_TRUE(port.HasWindow());
  EXPECT_EQ(port.Title(), u"Title of the page");
  EXPECT_TRUE(port.Flash());

  // Maximize only posts the change, so the window stays unmaximised until the event loop runs.
  port.Act(TitleAction::kMaximize);
  EXPECT_FALSE(window->isMaximized());
  QApplication::processEvents();
  EXPECT_TRUE(window->isMaximized());
  port.Act(TitleAction::kToggleMaximize);
  QApplication::processEvents();
  EXPECT_FALSE(window->isMaximized());

  // The menu is a QMenu made as a child of the window, so exactly one such child is expected.
  port.Act(TitleAction::kWindowMenu);
  const QList<QMenu*> menus = window->findChildren<QMenu*>();
  ASSERT_EQ(menus.size(), 1);
  QStringList entries;
  for (const QAction* action : menus.front()->actions()) {
    if (!action->isSeparator()) entries << action->text();
  }
  EXPECT_EQ(entries, (QStringList{"Restore", "Minimize", "Maximize", "Close"}));
  menus.front()->close();

  port.Act(TitleAction::kClose);
  EXPECT_TRUE(window->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  delete window;
  // QPointer clears itself when the window is destroyed, so the port has no window without being
  // told.
  EXPECT_FALSE(port.HasWindow());
  // With no window, Act must do nothing rather than touch the deleted object.
  port.Act(TitleAction::kMinimize);
}

}  // namespace
