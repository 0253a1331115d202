#pragma once

#include "common/notify/Notifier.h"

// Shows the notifier's messages in a message box, on the GUI thread
// whichever thread asks (the asking thread waits for the answer). Install it
// only in an interactive session, once the QApplication exists.
MessageAnswer PresentMessageBox(const MessageRequest& request);
