#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/TestSupport.h"

namespace gif_testing {

// Checks a GIF file with Pillow, ImageMagick and gifsicle
// (tests/gif/check_gif.py): the screen size, one RGBA picture per frame
// (alpha 0 where the frame must be transparent, 255 elsewhere), the delays
// in hundredths of a second and whether the file loops.
inline void ExpectDecodersSee(const std::vector<uint8_t>& file, uint32_t width, uint32_t height,
                              const std::vector<std::vector<uint8_t>>& frames, const std::vector<int>& delays,
                              bool loop) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "out.gif", file);
  std::string json = "{\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                     ", \"loop\": " + (loop ? "true" : "false") + ", \"delays\": [";
  for (size_t i = 0; i < delays.size(); ++i) json += (i ? ", " : "") + std::to_string(delays[i]);
  json += "]}";
  testing_support::WriteFileBytes(dir.path() / "expected.json", std::vector<uint8_t>(json.begin(), json.end()));
  for (size_t i = 0; i < frames.size(); ++i) {
    testing_support::WriteFileBytes(dir.path() / ("expected_" + std::to_string(i) + ".rgba"), frames[i]);
  }
  std::string report;
  EXPECT_EQ(
      testing_support::RunPythonFile("tests/gif/check_gif.py", {dir.Narrow("out.gif"), dir.path().string()}, &report),
      0)
      << report;
}

}  // namespace gif_testing
