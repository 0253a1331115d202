/*
 * Decides before Qt starts whether a window can be shown. It tries an X connection only when
 * QT_QPA_PLATFORM is unset, empty or begins with "xcb".
 */
#include "host/shell/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

bool DisplayAvailable(std::string& why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Only the first three characters are compared, so any value starting with "xcb" goes on to the
  // X check.
  if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb") return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    why = "DISPLAY is not set";
    return false;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const int error = xcb_connection_has_error(connection);
  // xcb_connect returns a connection object even on failure, so it is disconnected in both cases.
  xcb_disconnect(connection);
  if (error == 0) return true;
  why = std::string("the X display ") + display + " does not answer";
  return false;
}
