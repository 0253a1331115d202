// Vro::ExtractSubFiles: entries' bytes as files.
#include <optional>

#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/OutputFile.h"

bool Vro::ExtractSubFiles(const std::vector<std::u16string>& names, const std::u16string& output,
                          const VRO_EXOPT* options, VroCallback callback) {
  VroReporter reporter(std::move(callback), kVroOpExtractSubFiles);
  const uint32_t total = static_cast<uint32_t>(names.size());
  for (uint32_t done = 1; done <= total; ++done) {
    const std::u16string& name = names[done - 1];
    const VroSubFile* entry = FindSubFile(name);
    if (!entry || entry->IsPasswordTagged()) continue;
    std::string why;
    const std::optional<std::u16string> path = SubFileOutputPath(output, path_, *entry, options, &why);
    const std::u16string target = path.value_or(output);
    if (reporter.HasCallback()) {
      int32_t answer;
      while ((answer = reporter.Progress(name, -1, target, done, total)) == kVroAnswerRetry) {
      }
      if (answer == kVroAnswerStop) return Fail("stopped");
      if (answer == 1) continue;
    }
    for (;;) {
      const auto copy = [&](KaIStream& out, std::string& reason) {
        if (ReadSubFile(name, out)) return true;
        reason = lastError_;
        return false;
      };
      if (path && WriteOutputFile(*path, copy, why)) break;
      if (!reporter.HasCallback()) return Fail(why);
      const int32_t answer = reporter.Ask(VRO_STATUS_QUESTION_1, name, -1, target, done, total);
      if (answer == 1) break;
      if (answer != kVroAnswerRetry) return Fail(why);
    }
  }
  return true;
}
