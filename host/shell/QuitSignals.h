#pragma once

class QWidget;

// SIGINT, SIGTERM and SIGHUP close the window the way its close button
// does (waiting for running work), instead of ending the process at once.
// A second such signal while the close waits ends the process at once.
void CloseOnQuitSignals(QWidget* window);
