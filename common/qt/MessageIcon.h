#pragma once

#include <QMessageBox>

#include "common/notify/Notifier.h"

// The message box icon that shows a notifier message's icon.
QMessageBox::Icon ToQtIcon(MessageIcon icon);
