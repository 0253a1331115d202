#pragma once

// Helpers for the picture tests: running the Python builders under
// tests/pictures/ and comparing pictures pixel by pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/cpu/CpuFeatures.h"

namespace picture_testing {

// Runs tests/pictures/<script> with the arguments and returns what it printed.
// A script that fails fails the test.
inline std::string RunPictureScript(const std::string& script, const std::vector<std::string>& args) {
  std::string out;
  const int code = testing_support::RunPythonFile("tests/pictures/" + script, args, &out);
  EXPECT_EQ(code, 0) << script << " failed";
  return out;
}

// One line "NAME RESULT WIDTH HEIGHT" of a builder's cases.txt.
struct Case {
  std::string name;
  std::string result;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline std::vector<Case> ReadCases(const std::filesystem::path& dir) {
  std::ifstream in(dir / "cases.txt");
  std::vector<Case> cases;
  for (Case c; in >> c.name >> c.result >> c.width >> c.height;) cases.push_back(c);
  EXPECT_FALSE(cases.empty()) << "no cases in " << dir;
  return cases;
}

// Runs a builder that writes its files and cases.txt into dir, and returns the cases.
inline std::vector<Case> BuildCases(const std::string& script, const std::filesystem::path& dir) {
  RunPictureScript(script, {dir.string()});
  return ReadCases(dir);
}

// A memory stream holding the bytes, at position 0.
inline KaMemStream StreamOf(const std::vector<uint8_t>& bytes) {
  KaMemStream s;
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  s.Seek(0, kSeekBegin);
  return s;
}

// Compares two 32-bit pictures of the given width and names the first pixel
// that differs.
inline ::testing::AssertionResult SamePixels(const uint8_t* actual, size_t actualBytes,
                                             const std::vector<uint8_t>& expected, uint32_t width) {
  if (actualBytes != expected.size()) {
    return ::testing::AssertionFailure() << actualBytes << " bytes, expected " << expected.size();
  }
  for (size_t i = 0; i < expected.size(); i += 4) {
    if (std::memcmp(actual + i, expected.data() + i, 4) == 0) continue;
    uint32_t a = 0, e = 0;
    std::memcpy(&a, actual + i, 4);
    std::memcpy(&e, expected.data() + i, 4);
    const size_t pixel = i / 4;
    return ::testing::AssertionFailure() << std::hex << "pixel (" << std::dec << pixel % width << ", "
                                         << pixel / width << ") is 0x" << std::hex << a << ", expected 0x" << e;
  }
  return ::testing::AssertionSuccess();
}

// Runs body twice: with the vector loops the processor allows, then with the
// plain loops that other processors run.
template <typename Body>
void WithAndWithoutVectorLoops(Body body) {
  struct Restore {
    ~Restore() { cpuVectorLoopsAllowed = true; }
  } restore;
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "vector loops" : "plain loops");
    cpuVectorLoopsAllowed = allowed;
    body();
  }
}

}  // namespace picture_testing
