#pragma once

// Helpers of the tests of this folder.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace replace_test {

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The names in a folder, to show that no temporary or backup file stayed.
inline std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace replace_test
