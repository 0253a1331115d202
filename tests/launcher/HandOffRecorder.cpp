// Stands for the main program in the launcher's end-to-end tests: it takes
// the hand-off the way the main program does and writes down what it got,
// in "handoff-record.txt" beside itself, or "handoff-record-2.txt" (-3, ...)
// when an earlier start left that one (written under another name and
// linked, so a test that sees the file sees all of it):
//   argc N            the number of arguments after the program's name
//   arg <text>        each argument (exactly, blanks included)
//   status N          the reception's status (HandOffReceipt::Status)
//   event N           1 when the launcher's event was set
//   data <hex>        the bytes received

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/handoff/HandOffReader.h"
#include "common/path/PathSplit.h"
#include "common/system/AppPath.h"
#include "common/text/KeyValueList.h"
#include "common/text/Utf.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  KeyValueMapW items;
  ParseKeyValueList(Utf8ToWide(commandLine), u':', u',', items);
  const HandOffReceipt receipt = ReceiveHandOff(items[u"pin"]);

  std::u16string folder = GetAppFilePath();
  const std::string record = WideToUtf8(GetPathFolder(folder)) + "handoff-record";
  const std::string part = record + "." + std::to_string(::getpid()) + ".part";
  std::ofstream out(part);
  out << "argc " << argc - 1 << "\n";
  for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << "\n";
  out << "status " << static_cast<int>(receipt.status) << "\n";
  out << "event " << (receipt.eventSet ? 1 : 0) << "\n";
  out << "data ";
  char hex[3];
  for (const uint8_t byte : receipt.data) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    out << hex;
  }
  out << "\n";
  out.close();
  if (!out) return 1;
  for (int n = 1; n < 100; ++n) {
    const std::string name = record + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
    if (::link(part.c_str(), name.c_str()) == 0) return ::unlink(part.c_str()) == 0 ? 0 : 1;
    if (errno != EEXIST) break;
  }
  return 1;
}
