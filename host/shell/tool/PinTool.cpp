// zan_pin_tool: writes option files for the build and for runs without the
// launcher.
//
//   zan_pin_tool file OUT KEY [NAME=VALUE...]
//       Writes a PinPack with the container key KEY (decimal or 0x...) to OUT.
//   zan_pin_tool handoff [NAME=VALUE...]
//       Leaves the fixed hand-off "ZAN_CARVESTER" in the private runtime
//       folder, as a launcher would: the main program started without a pin
//       takes it as its launch options (an empty one makes "public.pin" the
//       only source of options).
//
// Values are UTF-8; "\n" in a value stands for a line break.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/handoff/HandOffNames.h"
#include "common/pin/PinPack.h"
#include "common/stream/KaMemStream.h"
#include "common/system/UniqueFd.h"
#include "common/text/TextReplace.h"
#include "common/text/Utf.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "zan_pin_tool: %s\n", why.c_str());
  return 1;
}

bool AddEntries(PinPack& pack, int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    const std::string_view item = argv[i];
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    std::u16string value = Utf8ToWide(item.substr(equals + 1));
    ReplaceAllW(value, u"\\n", u"\n");
    pack.GetValue(Utf8ToWide(item.substr(0, equals))) = value;
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int WriteHandOff(PinPack& pack) {
  pack.SetHeaderWords(PinPack::kManifestKey);
  KaMemStream body;
  if (pack.Serialize(body) != PinPack::kOk) return Fail("cannot serialise the options: " + pack.LastError());
  HandOffPaths paths;
  std::string why;
  if (!GetHandOffPaths(kFixedHandOffId, HandOffFolderUse::kCreate, paths, why)) return Fail(why);
  // Written beside it and renamed over it, so a reader never sees half a file.
  const std::string temporary = paths.file + ".new";
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Fail("cannot write " + temporary);
  const uint32_t size = body.GetSize();
  const uint8_t length[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  if (::fchmod(fd.Get(), 0600) != 0 || !WriteAll(fd.Get(), length, 4) || !WriteAll(fd.Get(), body.Data(), size) ||
      ::fsync(fd.Get()) != 0) {
    ::unlink(temporary.c_str());
    return Fail("cannot write " + temporary);
  }
  fd.Reset();
  if (::rename(temporary.c_str(), paths.file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Fail("cannot rename to " + paths.file);
  }
  std::printf("%s\n", paths.file.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  PinPack pack;
  if (mode == "file" && argc >= 4) {
    if (!AddEntries(pack, argc, argv, 4)) return Fail("entries are NAME=VALUE");
    pack.SetHeaderWords(static_cast<uint32_t>(std::stoul(argv[3], nullptr, 0)));
    if (pack.SaveFile(Utf8ToWide(argv[2])) != PinPack::kOk) return Fail("cannot write " + std::string(argv[2]));
    return 0;
  }
  if (mode == "handoff") {
    if (!AddEntries(pack, argc, argv, 2)) return Fail("entries are NAME=VALUE");
    return WriteHandOff(pack);
  }
  return Fail("usage: zan_pin_tool file OUT KEY [NAME=VALUE...] | handoff [NAME=VALUE...]");
}
