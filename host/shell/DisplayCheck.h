#pragma once

#include <string>

// Whether the program can show its window, checked before Qt starts (Qt
// ends the process when its display cannot be opened).
//
// With QT_QPA_PLATFORM naming another platform than "xcb" (offscreen,
// wayland, ...) the choice is trusted. Otherwise an X display must be named
// by DISPLAY and must accept a connection. False with the reason in why.
bool DisplayAvailable(std::string& why);

// The message for a run without a display.
inline constexpr char kNoDisplayMessage[] =
    "Zan Carvester needs a graphical display and found none ({}).\n"
    "Start it from a desktop session, or without one under a virtual display:\n"
    "    xvfb-run -a bash scripts/run.sh\n"
    "(or with QT_QPA_PLATFORM=offscreen to run it without any window).";
