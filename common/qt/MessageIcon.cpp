/*
 * Maps each notifier icon to a QMessageBox icon; kNone, and any value outside the four cases,
 * falls through to NoIcon.
 */
#include "common/qt/MessageIcon.h"

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}
