// An archive whose file another program has deleted, moved or replaced (a
// file manager, a launcher's update) while the archive is open: the archive
// goes on reading the file it has open, but no edit writes anything. Each
// fails with the reason, and every file on disk stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"

namespace {

namespace fs = std::filesystem;
using edit_testing::FaultyStream;
using edit_testing::Listing;
using sprite_testing::Archive;
using sprite_testing::Item;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const std::string kChanged = "the archive was changed or removed on disk; open it again";

std::vector<Item> Items() {
  using sprite_testing::Frame;
  return {Item::Text("a.bin", "alpha"), Item::Text("b.bin", "bravo"),
          {"s.img", sprite_testing::Sprite(2, {Frame(16, 5, 1, 1, 0, 0, 1, 1, "01020304")})}};
}

std::string EntryText(Vro& vro, const char16_t* name) {
  KaMemStream out;
  if (!vro.ReadSubFile(name, out)) return "unreadable: " + vro.LastError();
  return std::string(out.Data(), out.Data() + out.GetSize());
}

enum class Change { kDeleted, kMoved, kReplaced };

// What another program does to the archive's file; the files the folder
// should hold afterwards, by name and content.
std::map<std::string, std::vector<uint8_t>> Apply(Change change, const Archive& a) {
  const std::vector<uint8_t> bytes = a.Bytes();
  switch (change) {
    case Change::kDeleted:
      fs::remove(a.path);
      return {};
    case Change::kMoved:
      fs::rename(a.path, a.dir.path() / "moved.vro");
      return {{"moved.vro", bytes}};
    case Change::kReplaced:
      // The same bytes in another file: only its identity tells it apart.
      WriteFileBytes(a.dir.path() / "update.tmp", bytes);
      fs::rename(a.dir.path() / "update.tmp", a.path);
      return {{"a.vro", bytes}};
  }
  return {};
}

TEST(ArchiveOnDisk, NoEditReachesAFileGoneFromItsPath) {
  struct Edit {
    const char* name;
    std::function<bool(Vro&)> run;
  };
  const Edit edits[] = {
      {"swap", [](Vro& v) { return v.SwapSubFile(u"a.bin", u"b.bin"); }},
      {"rename", [](Vro& v) { return v.RenameSubFile(u"a.bin", u"z.bin"); }},
      {"password tag", [](Vro& v) { return v.PasswordFile(u"a.bin", 7); }},
      {"fill", [](Vro& v) { return v.FillFile(100000, "x") > 0; }},
      {"frame key point, in place", [](Vro& v) { return v.ModifyCoords(u"s.img", {0}, 5, 5, 0, 0, 0x3); }},
      {"replace", [](Vro& v) { return v.ReplaceSubFileData(u"b.bin", std::make_shared<FaultyStream>("new"), {}); }},
      {"relink", [](Vro& v) { return v.RelinkSubFile(u"a.bin", u"b.bin"); }},
      {"new sprite entry", [](Vro& v) { return v.CreateImg(u"n.img", 2, 1, -1); }},
      {"remove", [](Vro& v) { return v.RemoveImg({u"b.bin"}); }},
  };
  for (const Change change : {Change::kDeleted, Change::kMoved, Change::kReplaced}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + ", change " + std::to_string(static_cast<int>(change)));
      Archive a(Items());
      const auto expected = Apply(change, a);
      EXPECT_FALSE(edit.run(a.vro));
      EXPECT_EQ(ReasonsInEnglish(a.vro.LastError()), kChanged);
      std::set<std::string> names;
      for (const auto& [name, bytes] : expected) {
        names.insert(name);
        EXPECT_EQ(ReadFileBytes(a.dir.path() / name), bytes) << name;
      }
      EXPECT_EQ(Listing(a.dir.path()), names);
      EXPECT_EQ(EntryText(a.vro, u"a.bin"), "alpha");
    }
  }
}

// A rebuild waits for the page before it swaps: a file put in the archive's
// place meanwhile is not replaced by what was read from the old one.
TEST(ArchiveOnDisk, ReplacedWhileThePageAnswers) {
  Archive a(Items());
  const std::vector<uint8_t> update{'a', 'n', ' ', 'u', 'p', 'd', 'a', 't', 'e'};
  const VroCallback callback = [&](VRO_CALLBACK_PARAM& p) {
    if (p.operation != kVroOpReplaceVroFile) return;
    WriteFileBytes(a.dir.path() / "update.tmp", update);
    fs::rename(a.dir.path() / "update.tmp", a.path);
  };
  EXPECT_FALSE(a.vro.ReplaceSubFileData(u"b.bin", std::make_shared<FaultyStream>("new"), callback));
  EXPECT_EQ(ReasonsInEnglish(a.vro.LastError()), kChanged);
  EXPECT_EQ(ReadFileBytes(a.path), update);
  EXPECT_EQ(Listing(a.dir.path()), std::set<std::string>{"a.vro"});
  EXPECT_EQ(EntryText(a.vro, u"b.bin"), "bravo");
}

}  // namespace
