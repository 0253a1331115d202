#pragma once

class QWidget;

// The launcher's message boxes: installs a presenter in the notifier
// (common/notify) that shows each message in a QMessageBox without a caption,
// owned by the window set with SetMessageOwner or else the active window. A
// message from another thread is shown on the GUI thread, which the caller
// waits for. Called on the GUI thread once a QApplication exists.
void InstallQtMessagePresenter();

// The window that owns the message boxes (null: the active window).
void SetMessageOwner(QWidget* owner);
