/*
 * Routes quit signals to a Qt thread through a socket pair. The handler only writes one byte to
 * one end, and a QSocketNotifier on the other end wakes context's thread, which reads the byte and
 * calls close.
 */
#include "host/shell/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>

#include "common/debug/DebugOutput.h"

namespace {

// [0] is written by the handler and [1] is watched by the notifier; both stay -1 until socketpair
// succeeds.
int gWakeFds[2] = {-1, -1};
std::atomic<int> gSignals{0};

void OnSignal(int number) {
  // fetch_add returns the earlier count: 0 for the first signal, which wakes the loop, and 1 or
  // more for any later one.
  if (gSignals.fetch_add(1) > 0) {
    // Asked again while the close waits: the user means it.
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  const char byte = 1;
  // write is allowed in a handler where calling close would not be.
  [[maybe_unused]] ssize_t written = ::write(gWakeFds[0], &byte, 1);
}

}  // namespace

void CloseOnQuitSignals(QObject* context, std::function<void()> close) {
  // On failure no handler is installed, so the signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gWakeFds) != 0) return;
  auto* notifier = new QSocketNotifier(gWakeFds[1], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [close = std::move(close)] {
    char byte;
    [[maybe_unused]] ssize_t got = ::read(gWakeFds[1], &byte, 1);
    DebugPrintW("[INFO]Quit signal: closing the window\n");
    close();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}
