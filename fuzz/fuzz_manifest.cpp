// The launcher's manifest comes from the network: whatever its entries say,
// deciding what to update must neither crash nor name a file outside the
// launcher's folder. The input is taken as the manifest's entries, one
// "key=value" a line (values use "\n" for a line feed), so the fuzzer works
// on what the entries say rather than on the container's check values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/pin/PinPack.h"
#include "common/text/TextReplace.h"
#include "common/text/Utf.h"
#include "launcher/manifest/UpdateDecision.h"

namespace {

bool Inside(const std::u16string& path, std::u16string_view folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path.find(u"/../") == std::u16string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  PinPack manifest;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line(text.data() + start, end - start);
    const size_t equals = line.find(u'=');
    std::u16string value(equals == std::u16string_view::npos ? u"" : line.substr(equals + 1));
    manifest.GetValue(line.substr(0, equals)) = ReplaceAllW(value, u"\\n", u"\n");
    start = end + 1;
  }
  const std::u16string folder = u"/opt/zan/";
  const UpdateDecision decision = DecideUpdate(manifest, {folder, std::string(20, '\0'), 3});
  if (decision.kind == UpdateDecision::Kind::kWrongManifest) return 0;
  bool inside = Inside(decision.executable, folder);
  if (decision.kind == UpdateDecision::Kind::kResources) {
    inside = inside && (decision.programFolder == folder || Inside(decision.programFolder, folder));
    for (const ListedFile& file : decision.removeList) inside = inside && Inside(file.local.Path(), folder);
    for (const ResourceEntry& entry : decision.resources) inside = inside && Inside(entry.local.Path(), folder);
  }
  if (!inside) std::abort();
  return 0;
}
