#pragma once

#include <QApplication>

#include <cstdlib>

// The one application object of a shell test program, made at first use
// on the offscreen platform.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "host_shell_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}
