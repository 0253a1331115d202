#pragma once

#include <QByteArray>
#include <QIcon>

// The program's mark, as the page's title bar shows it: a white "Z" carved
// into a rounded tile that shades from blue to violet. Drawn at each size
// the desktop asks for, so it stays sharp from the taskbar to the task
// switcher.
QIcon ProgramIcon();

// The mark at size x size pixels as a PNG file's bytes.
QByteArray ProgramIconPng(int size);
