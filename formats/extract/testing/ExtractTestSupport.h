#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/callback/VroCallback.h"
#include "formats/gif/testing/GifCheck.h"

namespace extract_testing {

// The archive of tests/gif/extract_fixtures.py and the pictures its frames
// must give, made once per test program.
struct Fixtures {
  testing_support::TempDir dir;
  std::filesystem::path extract = dir.path() / "extract";

  static const Fixtures& Get() {
    static const Fixtures* fixtures = [] {
      auto* f = new Fixtures;
      EXPECT_EQ(testing_support::RunPythonFile("tests/gif/extract_fixtures.py", {f->extract.string()}), 0);
      return f;
    }();
    return *fixtures;
  }
};

inline std::unique_ptr<Vro> OpenArchive(const std::filesystem::path& path) {
  auto archive = std::make_unique<Vro>();
  if (!archive->Open(Utf8ToWide(path.string())) || !archive->Parse()) return nullptr;
  return archive;
}

// Every file under root, relative, '/' between folders, sorted.
inline std::vector<std::string> Files(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A callback that keeps a copy of every record and answers progress reports
// from a list (0 once it is used up) and questions with one value.
struct Recorder {
  std::vector<VRO_CALLBACK_PARAM> records;
  std::deque<int32_t> progressAnswers;
  int32_t questionAnswer = -1;

  VroCallback Callback() {
    return [this](VRO_CALLBACK_PARAM& p) {
      records.push_back(p);
      if (IsVroQuestion(p.status)) {
        p.answer = questionAnswer;
      } else if (!progressAnswers.empty()) {
        p.answer = progressAnswers.front();
        progressAnswers.pop_front();
      }
    };
  }
  size_t Questions() const {
    return static_cast<size_t>(std::count_if(records.begin(), records.end(),
                                              [](const VRO_CALLBACK_PARAM& p) { return IsVroQuestion(p.status); }));
  }
};

}  // namespace extract_testing
