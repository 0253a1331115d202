/*
 * Answers version questions from fixed program constants, with item names compared without regard
 * to case. A named file counts only when its identity matches /proc/self/exe. The remaining
 * answers are fixed, or come from geteuid and the C library's error texts.
 */
#include "common/system/SystemInfo.h"

#include <unistd.h>

#include <cstring>

#include "common/system/AppPath.h"
#include "common/system/FileIdentity.h"
#include "common/system/ProgramVersion.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/Utf.h"

namespace {

bool IsRunningProgram(std::u16string_view file) {
  const std::optional<FileIdentity> given = IdentityOfFile(file);
  // Comparing two optionals means a failed lookup of /proc/self/exe also gives false.
  return given && given == IdentityOfFile(u"/proc/self/exe");
}

}  // namespace

bool GetVersionString(std::u16string_view name, std::u16string& out, std::u16string_view file) {
  out.clear();
  // An empty file stands for the running program itself.
  if (!file.empty() && !IsRunningProgram(file)) return false;
  struct Item {
    const char16_t* name;
    const char* value;
  };
  static constexpr Item kItems[] = {
      {u"FileVersion", kProgramVersion},
      {u"ProductVersion", kProgramVersion},
      {u"ProductName", kProgramName},
      {u"CompanyName", kProgramVendor},
  };
  for (const Item& item : kItems) {
    if (CompareNoCaseW(name, item.name) != 0) continue;
    out = Utf8ToWide(item.value);
    return true;
  }
  return false;
}

bool GetUserAgent(std::u16string& out) {
  out = Utf8ToWide(std::string("Mozilla/5.0 (X11; Linux x86_64) Zan_Carvester/") + kProgramVersion);
  return true;
}

bool IsWow64() { return false; }

bool IsUserAdmin() { return ::geteuid() == 0; }

bool GetSystemErrorText(int code, std::u16string& out) {
  out.clear();
  // strerrordesc_np returns null for an unknown errno; strerror_r alone would still produce some
  // text, so that case is caught first.
  if (!::strerrordesc_np(code)) return false;
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling buffer, so its return value
  // is used.
  out = Utf8ToWide(::strerror_r(code, buffer, sizeof buffer));
  return true;
}

bool AllowWindowMessage(uint32_t) { return true; }
