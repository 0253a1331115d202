#pragma once

#include <filesystem>
#include <string>
#include <vector>

// UI packs for the tests, made with Info-ZIP zip from files written here.
namespace host_testing {

struct PackFile {
  std::string name;  // relative path inside the pack
  std::string bytes;
};

struct PackOptions {
  std::string password;  // traditional zip encryption when not empty
  bool store = false;    // no compression
};

// Writes the files into a fresh folder and zips them, in the order given,
// into pack (replacing it). Fails the test when zip does not succeed.
void MakeUiPack(const std::filesystem::path& pack, const std::vector<PackFile>& files, const PackOptions& options = {});

// Runs tests/uipack/uipack_tools.py with the arguments; returns what it printed.
std::string RunPackTool(const std::vector<std::string>& args);

}  // namespace host_testing
