#pragma once

#include <string>

#include "common/text/Utf.h"

// A path that opens the file open as fd itself (through /proc), not one
// looked up by name again, for the functions that take a path; valid while
// fd stays open.
inline std::u16string DescriptorPath(int fd) { return Utf8ToWide("/proc/self/fd/" + std::to_string(fd)); }
