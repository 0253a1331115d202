#pragma once

#include <QApplication>

#include <cstdlib>

// The one application object of a shell test program, made at first use
// on the offscreen platform. It lives until the program ends, and with it
// fontconfig's caches, which the toolkit's font database never frees: the
// leak checker of the sanitizer build is told so once per program
// (QtDialogs_test.cpp).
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
