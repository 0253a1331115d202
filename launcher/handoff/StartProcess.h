#pragma once

#include <string>
#include <string_view>

// Starts program with one argument: arguments with leading white space
// removed and one blank put in front (" pin:123", " update:..."), or no
// argument at all when nothing is left. The child inherits the environment
// and the current folder, and no descriptor of ours but passedFd, when
// given (SpawnProcess); nobody waits for it. With programFd, the file open
// as programFd is what runs, whatever program names by then (SpawnProcess).
// True when it was started; otherwise errno tells why.
bool StartProcess(std::u16string_view arguments, const std::u16string& program, int passedFd = -1,
                  int programFd = -1);
