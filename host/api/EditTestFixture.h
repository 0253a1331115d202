#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "formats/edit/testing/EditTesting.h"
#include "host/api/PageCallHarness.h"

namespace page_calls {

// The tests of the editing functions: the archives of
// tests/api/edit_fixtures.py in a folder of their own, edit.vro opened under
// `key`, the results read back by tests/edit/vro_checker.py.
class EditTestFixture : public testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // Fresh archives, edit.vro opened again.
  void Reset() {
    h.Call(u"zanka_CloseFile", {Text(key)});
    std::filesystem::remove_all(dir.path() / "in");
    ASSERT_EQ(testing_support::RunPythonFile("tests/api/edit_fixtures.py", {dir.Narrow("in")}), 0);
    ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(key)}), Int(1));
  }

  std::filesystem::path archivePath() const { return dir.path() / "in/edit.vro"; }

  // A call of function with edit.vro's key before args.
  ScriptValue Call(std::u16string_view function, std::vector<ScriptValue> args) {
    args.insert(args.begin(), Text(key));
    return h.Value(function, std::move(args));
  }

  // The bytes of an entry of edit.vro as the builder wrote them.
  std::string EntryBytes(const std::string& name) const {
    std::string file = name;
    for (char& c : file) c = c == '/' ? '_' : c;
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(dir.path() / "in/entries" / file);
    return {bytes.begin(), bytes.end()};
  }

  // The records of edit.vro as built.
  std::vector<edit_testing::Record> Originals() const {
    std::vector<edit_testing::Record> records;
    for (const char* name : {"sprite/v2.img", "sprite/v4.img", "sprite/v6.img", "a.bin", "b.bin", "c.bin"}) {
      records.emplace_back(std::u16string(name, name + std::char_traits<char>::length(name)), EntryBytes(name));
    }
    return records;
  }

  // Empty when edit.vro holds exactly these records (with an index digest).
  std::string Check(const std::vector<edit_testing::Record>& records, edit_testing::Layout layout) const {
    return edit_testing::CheckArchive(archivePath(), edit_testing::ExpectedLayout(true, records, layout));
  }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    testing_support::WriteFileBytes(dir.path() / name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  testing_support::TempDir dir;
  const std::u16string key = dir.Wide("in/edit.vro");
  Harness h;
};

}  // namespace page_calls
