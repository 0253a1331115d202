#pragma once

#include <functional>
#include <string>
#include <string_view>

// The program's own desktop entry, "zan_carvester.desktop" under
// $XDG_DATA_HOME/applications: the name by which the desktop knows the
// program, its window and its icon. The progress on the taskbar
// (TaskbarProgress.h) is addressed to it, and shows nowhere without it.
//
// The entry runs the program itself and is hidden from the menus: the
// program is started by its launcher, which hands it what it needs to run.
// Its window class (StartupWMClass) ties the program's windows to it.
inline constexpr std::string_view kProgramDesktopId = "zan_carvester.desktop";

// Makes sure the entry exists: when there is none it is written, with the
// icon that iconPng gives (a PNG file's bytes, 256 x 256) as
// $XDG_DATA_HOME/icons/hicolor/256x256/apps/zan_carvester.png unless that
// file is there already. An entry that exists (the user's own, or an
// earlier run's) is left as it is, and the icon is not asked for then: a
// start that finds the entry costs one look at the disk. Each file is
// written by a safe replacement. True when the entry is there afterwards;
// otherwise false with why (when given) saying what failed.
bool EnsureProgramEntry(std::string_view windowClass, const std::function<std::string()>& iconPng,
                        std::string* why = nullptr);
