// Stands for the main program in the launcher's end-to-end tests: it takes
// the hand-off the way the main program does and writes down what it got,
// in "handoff-record.txt" beside itself (written under another name and
// renamed, so a test that sees the file sees all of it):
//   argc N            the number of arguments after the program's name
//   arg <text>        each argument (exactly, blanks included)
//   status N          the reception's status (HandOffReceipt::Status)
//   event N           1 when the launcher's event was set
//   data <hex>        the bytes received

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
  const std::string record = WideToUtf8(GetPathFolder(folder)) + "handoff-record.txt";
  std::ofstream out(record + ".part");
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
  if (!out || std::rename((record + ".part").c_str(), record.c_str()) != 0) return 1;
  return 0;
}
