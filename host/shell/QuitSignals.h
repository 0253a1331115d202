#pragma once

#include <functional>

class QObject;

// SIGINT, SIGTERM and SIGHUP call close on context's thread (the program
// closes its window, waiting for running work) instead of ending the
// process at once. A second such signal while the close waits ends the
// process at once.
void CloseOnQuitSignals(QObject* context, std::function<void()> close);
