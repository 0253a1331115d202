#pragma once

// For end-to-end tests of the program's own dialogs: with the environment
// variable ZAN_DIALOG_PROBE set to a number of milliseconds, every dialog
// the program shows (message boxes, the file, folder and print dialogs) is
// described on the debug output as soon as it is shown, in one line
//   [DIALOG]{"class": ..., "title": ..., "buttons": [...], "labels": [...]}
// (its class, title, and the texts of its visible buttons and labels, as
// they read on the screen), stays on the screen for that long, and is then
// closed as Escape closes it ("[INFO]Dialog closed: <class>"). Just before
// it closes, a dialog with lists or trees on the screen (the file list of a
// file dialog) describes what they show by then in one more line
//   [DIALOG-VIEWS]{"class": ..., "views": [[[cell, ...], ...], ...]}
// (each view's top-level rows, each row the texts of its shown columns).
// The dialogs are the real ones: what the lines name is what the user
// reads. Without the variable nothing changes.
// Once the QApplication exists.
void InstallDialogProbe();

// The variable's name.
inline constexpr char kDialogProbeVariable[] = "ZAN_DIALOG_PROBE";
