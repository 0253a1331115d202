// Closes a window of the display as a window manager does when the user
// closes it (its close button, Alt+F4): the window is sent WM_DELETE_WINDOW,
// and its program decides what to do. For the end-to-end tests, whose
// displays have no window manager.
//
//   zan_close_window WINDOW   (the window's id, as xdotool prints it)
//
// Ends with 0 once the message has reached the display, 1 on a bad id or
// without a display.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr), &std::free);
  if (!reply) return XCB_ATOM_NONE;
  return reply->atom;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long window = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
  if (window == 0 || *end != '\0') {
    std::fprintf(stderr, "usage: zan_close_window WINDOW\n");
    return 1;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "zan_close_window: no display\n");
    xcb_disconnect(connection);
    return 1;
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = Atom(connection, "WM_PROTOCOLS");
  message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                        reinterpret_cast<const char*>(&message));
  const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, sent),
                                                                          &std::free);
  xcb_disconnect(connection);
  if (error) {
    std::fprintf(stderr, "zan_close_window: no window %lu\n", window);
    return 1;
  }
  return 0;
}
