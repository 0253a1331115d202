// An archive whose file another program has deleted, moved or replaced (a
// file manager, a launcher's update) while the archive is open: the archive
// goes on reading the file it has open, but no edit writes anything. Each
// fails with the reason, and every file on disk stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/replace/FileSwap.h"
#include "common/stream/KaFileStreams.h"
#include "common/reason/Reason.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/EditFiles.h"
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

// File operations of the edits with another program at work on the
// archive's file: it acts once, at the step the test chooses; on a file
// system that can exchange two names in one step, or one that cannot.
class MeddledFiles : public EditFiles {
 public:
  enum class When {
    kNever,
    kBeforeSwap,
    kInstallChecked,  // between the swap's check of the archive's path and its step
    kAfterSwap,
    kInPlaceWrite,
    kSwapFailsOnce,
    kNewFileDamaged,
    kRestoreChecked,  // the new file damaged; between the restore's check and its step
  };
  When when = When::kNever;
  bool exchange = true;
  std::function<void()> act;
  fs::path damaged;

  bool Install(FileSwap& swap) override {
    if (Take(When::kSwapFailsOnce)) return false;
    if (Take(When::kBeforeSwap)) act();
    if (!EditFiles::Install(swap)) return false;
    if (Take(When::kAfterSwap)) act();
    if (Take(When::kNewFileDamaged) || when == When::kRestoreChecked) fs::resize_file(damaged, 100);
    return true;
  }
  bool ExchangeNames(const std::string& a, const std::string& b) override {
    if (exchange) return EditFiles::ExchangeNames(a, b);
    errno = EINVAL;
    return false;
  }
  void BetweenSwapSteps(FileSwap::Step step) override {
    const bool now = step == FileSwap::Step::kInstallChecked ? Take(When::kInstallChecked) : Take(When::kRestoreChecked);
    if (now) act();
  }
  bool WriteAt(KaIStream& source, uint32_t position, const void* data, uint32_t size) override {
    if (Take(When::kInPlaceWrite)) act();
    return EditFiles::WriteAt(source, position, data, size);
  }

 private:
  bool Take(When w) {
    if (when != w) return false;
    when = When::kNever;
    return true;
  }
};

// Another program deletes, moves or replaces the archive's file before an
// edit, or, for the edits that write in place, between their check of the
// path and their write (the file then gets back what was written into it).
TEST(ArchiveOnDisk, NoEditReachesAFileGoneFromItsPath) {
  struct Edit {
    const char* name;
    bool inPlace;
    std::function<bool(Vro&)> run;
  };
  const Edit edits[] = {
      {"swap", true, [](Vro& v) { return v.SwapSubFile(u"a.bin", u"b.bin"); }},
      {"rename", true, [](Vro& v) { return v.RenameSubFile(u"a.bin", u"z.bin"); }},
      {"password tag", true, [](Vro& v) { return v.PasswordFile(u"a.bin", 7); }},
      {"fill", true, [](Vro& v) { return v.FillFile(100000, "x") > 0; }},
      {"frame key point, in place", true, [](Vro& v) { return v.ModifyCoords(u"s.img", {0}, 5, 5, 0, 0, 0x3); }},
      {"replace", false,
       [](Vro& v) { return v.ReplaceSubFileData(u"b.bin", std::make_shared<FaultyStream>("new"), {}); }},
      {"relink", false, [](Vro& v) { return v.RelinkSubFile(u"a.bin", u"b.bin"); }},
      {"new sprite entry", false, [](Vro& v) { return v.CreateImg(u"n.img", 2, 1, -1); }},
      {"remove", false, [](Vro& v) { return v.RemoveImg({u"b.bin"}); }},
  };
  for (const Change change : {Change::kDeleted, Change::kMoved, Change::kReplaced}) {
    for (const Edit& edit : edits) {
      for (const bool whileWriting : {false, true}) {
        if (whileWriting && !edit.inPlace) continue;
        SCOPED_TRACE(std::string(edit.name) + ", change " + std::to_string(static_cast<int>(change)) +
                     (whileWriting ? ", while it writes" : ", before"));
        Archive a(Items());
        std::map<std::string, std::vector<uint8_t>> expected;
        MeddledFiles files;
        files.act = [&] { expected = Apply(change, a); };
        if (whileWriting) {
          files.when = MeddledFiles::When::kInPlaceWrite;
        } else {
          files.act();
        }
        ScopedEditFiles scoped(files);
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
}

// A rebuild may wait for the page's answers before and during the swap, and
// another program (the game's updater, which is what holds the file) may
// put its own file at the archive's path at any of those moments, also
// within the swap and within the undoing of a swap whose new file does not
// open: that file is never replaced or removed, nothing else is left
// behind, and the edit fails, the archive reading what it read before; on
// file systems that can exchange two names in one step and on those that
// cannot.
TEST(ArchiveOnDisk, AFilePutInTheArchivesPlaceIsNeverReplaced) {
  using When = MeddledFiles::When;
  struct Case {
    const char* name;
    std::optional<uint32_t> asked;  // the report or question answered 2 once, after the other program acted
    When when;                      // where the other program acts without a question
  };
  const Case cases[] = {
      {"while another opener holds the archive", VRO_STATUS_QUESTION_1, When::kNever},
      {"while the page answers a failed swap", VRO_STATUS_QUESTION_2, When::kSwapFailsOnce},
      {"while the page answers a new file that does not open", VRO_STATUS_QUESTION_3, When::kNewFileDamaged},
      {"right before the swap", std::nullopt, When::kBeforeSwap},
      {"between the swap's check and its step", std::nullopt, When::kInstallChecked},
      {"right after the swap", std::nullopt, When::kAfterSwap},
      {"between the check and the step of the swap's undoing", std::nullopt, When::kRestoreChecked},
  };
  const std::vector<uint8_t> update{'a', 'n', ' ', 'u', 'p', 'd', 'a', 't', 'e'};
  for (const bool exchange : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (exchange ? ", names exchanged" : ", names not exchanged"));
      Archive a(Items());
      const auto putUpdate = [&] {
        WriteFileBytes(a.dir.path() / "update.tmp", update);
        fs::rename(a.dir.path() / "update.tmp", a.path);
      };
      std::optional<KaIFileStream> holder;
      if (c.asked == VRO_STATUS_QUESTION_1) {
        holder.emplace(Utf8ToWide(a.path.string()), kStreamShareRead);
        ASSERT_TRUE(holder->Open());
      }
      MeddledFiles files;
      files.when = c.when;
      files.exchange = exchange;
      files.damaged = a.path;
      files.act = putUpdate;
      ScopedEditFiles scoped(files);
      bool asked = false;
      const VroCallback callback = [&](VRO_CALLBACK_PARAM& p) {
        if (p.operation != kVroOpReplaceVroFile || p.status != c.asked || std::exchange(asked, true)) return;
        putUpdate();
        p.answer = kVroAnswerRetry;
      };
      EXPECT_FALSE(a.vro.ReplaceSubFileData(u"b.bin", std::make_shared<FaultyStream>("new"), callback));
      EXPECT_EQ(ReasonsInEnglish(a.vro.LastError()), kChanged);
      EXPECT_EQ(asked, c.asked.has_value());
      holder.reset();
      EXPECT_EQ(ReadFileBytes(a.path), update);
      EXPECT_EQ(Listing(a.dir.path()), std::set<std::string>{"a.vro"});
      EXPECT_EQ(EntryText(a.vro, u"b.bin"), "bravo");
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
