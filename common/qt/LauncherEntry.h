#pragma once

#include <QString>

// Progress on a program's entry in the desktop's task bar or dock: the
// LauncherEntry "Update" signal on the session bus, sent from objectPath for
// the desktop entry applicationUri ("application://NAME.desktop"), with the
// bar shown or hidden and its position (0 to 1). True when the signal went
// out; false without a session bus or when the bus refused it.
bool SendLauncherEntryUpdate(const QString& objectPath, const QString& applicationUri, bool visible,
                             double progress);
