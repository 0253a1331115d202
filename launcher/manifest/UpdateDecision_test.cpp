/*
 * Tests DecideUpdate against manifests derived from BaseManifest, which names this launcher's
 * digest and offers program version 7. Decide loads a key map into a PinPack and decides with the
 * launcher folder "/opt/zan/", the own digest, and an installed version that defaults to 7, so the
 * unchanged base manifest gives kResources. The cases cover each kind of decision, what each kind
 * carries, both file lists, paths that leave the folder, long refused values and malformed sizes.
 */
#include "launcher/manifest/UpdateDecision.h"

#include <gtest/gtest.h>

#include <map>

#include "common/pin/PinPack.h"
#include "common/text/Utf.h"

namespace {

using Kind = UpdateDecision::Kind;

// kOwnHash is the 40-digit hex spelling of kOwnSha1's 20 bytes, so the base manifest names the
// running launcher.
const std::string kOwnSha1(20, '\xab');
const std::u16string kOwnHash = u"abababababababababababababababababababab";

// A manifest that names this launcher and offers version 7 of the program.
std::map<std::u16string, std::u16string> BaseManifest() {
  return {{u"vendor", u"mOVRA"},
          {u"launcher/hash", kOwnHash},
          {u"launcher/url", u"http://a/NewLauncher.z\nhttp://b/NewLauncher.z"},
          {u"Zan_Carvester/version", u"7"}};
}

UpdateDecision Decide(const std::map<std::u16string, std::u16string>& entries,
                      std::optional<int32_t> installed = 7) {
  PinPack manifest;
  for (const auto& [key, value] : entries) manifest.GetValue(key) = value;
  return DecideUpdate(manifest, {u"/opt/zan/", kOwnSha1, installed});
}

TEST(UpdateDecision, ChecksAndModes) {
  struct Case {
    const char* what;
    std::map<std::u16string, std::u16string> changes;  // an empty value removes the key
    std::optional<int32_t> installed;
    Kind kind;
  };
  // Traced through DecideUpdate: an installed version of 6 is below the offered 7 and gives
  // kProgramUpdate, while 8, or no installed version, falls through to kResources. A missing
  // digest or program version ends without a message, and an upper-case digest parses to the own
  // bytes.
  const Case cases[] = {
      {"current launcher and program: resources", {}, 7, Kind::kResources},
      {"vendor differs", {{u"vendor", u"Movra2"}}, 7, Kind::kWrongManifest},
      {"no vendor (no manifest at all)", {{u"vendor", u""}}, 7, Kind::kWrongManifest},
      {"no launcher digest", {{u"launcher/hash", u""}}, 7, Kind::kEnd},
      {"digest of another launcher", {{u"launcher/hash", u"2222222222222222222222222222222222222222"}}, 7,
       Kind::kSelfUpdate},
      {"digest in upper case hex is this launcher", {{u"launcher/hash", u"ABABABABABABABABABABABABABABABABABABABAB"}},
       7, Kind::kResources},
      {"digest that is no digest", {{u"launcher/hash", u"11111111111111111111111111111111111111zz"}}, 7,
       Kind::kWrongManifest},
      {"another launcher, nowhere to get it", {{u"launcher/hash", u"2222222222222222222222222222222222222222"},
                                               {u"launcher/url", u""}},
       7, Kind::kEnd},
      {"no program version", {{u"Zan_Carvester/version", u""}}, 7, Kind::kEnd},
      {"a newer program", {}, 6, Kind::kProgramUpdate},
      {"an older program offered", {}, 8, Kind::kResources},
      {"no version installed", {}, std::nullopt, Kind::kResources},
  };
  for (const Case& c : cases) {
    auto entries = BaseManifest();
    for (const auto& [key, value] : c.changes) {
      // An empty value erases the key rather than storing an empty string; either way the lookup
      // sees an empty value.
      if (value.empty()) entries.erase(key);
      else entries[key] = value;
    }
    const UpdateDecision decision = Decide(entries, c.installed);
    EXPECT_EQ(decision.kind, c.kind) << c.what << ": " << decision.reason;
  }
}

TEST(UpdateDecision, WhatEachModeCarries) {
  auto entries = BaseManifest();
  // Either case of hex digit is accepted, giving the 19 bytes and the last byte checked below;
  // this digest differs from the own one, so the decision is a self-update.
  entries[u"launcher/hash"] = u"22222222222222222222222222222222222222aA";
  entries[u"launcher/title"] = u"Zan";
  // A self-update still carries the title and the executable, because DecideUpdate fills both
  // before it chooses the kind.
  const UpdateDecision self = Decide(entries);
  EXPECT_EQ(self.launcherUrls, (std::vector<std::u16string>{u"http://a/NewLauncher.z", u"http://b/NewLauncher.z"}));
  EXPECT_EQ(self.launcherSha1, std::string(19, '\x22') + '\xaa');
  EXPECT_EQ(self.title, u"Zan");
  EXPECT_EQ(self.executable, u"/opt/zan/Zan_Carvester");

  entries = BaseManifest();
  entries[u"Zan_Carvester/download/notice"] = u"new!";
  // Lines drops the leading empty line and trims the padded one, so the first remaining page is
  // the https one, which is the page kept.
  entries[u"Zan_Carvester/download/url"] = u"\n https://example.com/download \nhttp://other";
  // The backslash becomes '/' in the confined path beneath "/opt/zan/".
  entries[u"Zan_Carvester/executable"] = u"bin\\Zan_Carvester";
  const UpdateDecision program = Decide(entries, 1);
  EXPECT_EQ(program.notice, u"new!");
  EXPECT_EQ(program.downloadPage, u"https://example.com/download");
  EXPECT_EQ(program.executable, u"/opt/zan/bin/Zan_Carvester");
}

TEST(UpdateDecision, ResourceListAndRemoveList) {
  auto entries = BaseManifest();
  entries[u"Zan_Carvester/folder"] = u"game\\data";
  entries[u"Zan_Carvester/resource/url"] = u"http://h/res";
  // The list mixes "\r\n" and "\n", holds a blank line, and names one target twice as "ui\\a.pak"
  // and "ui/a.pak", so its five names give four resources.
  entries[u"Zan_Carvester/resource/list"] = u"b.vro\r\nui\\a.pak\n\nsame.bin\ncopy.bin\nui/a.pak";
  entries[u"Zan_Carvester/resource/files/b.vro"] = u"size:10;sha1:0123456789abcdef0123456789ABCDEF01234567";
  // The later "ui/a.pak" line replaces this entry, so its quick check, its size of 5 and its
  // remote name do not reach the result.
  entries[u"Zan_Carvester/resource/files/ui\\a.pak"] = u"remote:old\\a.z;size:5;quickverify:1";
  entries[u"Zan_Carvester/resource/files/ui/a.pak"] = u"remote:new/a.z;size:6";
  entries[u"Zan_Carvester/resource/files/same.bin"] = u"remote:shared.z";
  entries[u"Zan_Carvester/resource/files/copy.bin"] = u"remote:shared.z";
  entries[u"Zan_Carvester/resource/removelist"] = u"old.vro\nui\\old.pak";
  const UpdateDecision decision = Decide(entries);
  ASSERT_EQ(decision.kind, Kind::kResources) << decision.reason;
  EXPECT_EQ(decision.programFolder, u"/opt/zan/game/data/");
  ASSERT_EQ(decision.removeList.size(), 2u);
  // Each file as listed, and beneath the launcher's folder.
  const std::pair<const char16_t*, const char16_t*> removed[] = {{u"old.vro", u"game/data/old.vro"},
                                                                 {u"ui\\old.pak", u"game/data/ui/old.pak"}};
  // Each removed entry keeps its listed text, backslashes included, while its local name is
  // relative to the launcher's folder and includes the program folder.
  for (size_t i = 0; i < std::size(removed); ++i) {
    EXPECT_EQ(WideToUtf8(decision.removeList[i].listed), WideToUtf8(removed[i].first)) << i;
    EXPECT_EQ(WideToUtf8(decision.removeList[i].local.folder), "/opt/zan/") << i;
    EXPECT_EQ(WideToUtf8(decision.removeList[i].local.name), WideToUtf8(removed[i].second)) << i;
  }

  struct Expected {
    const char16_t* local;
    const char16_t* url;
    std::optional<uint32_t> size;
    bool hasSha1;
    bool quick;
  };
  // One task a target, in the order of their addresses; two targets of one
  // remote file both stay.
  const Expected expected[] = {
      {u"/opt/zan/game/data/b.vro", u"http://h/res/b.vro", 10, true, false},
      {u"/opt/zan/game/data/ui/a.pak", u"http://h/res/new/a.z", 6, false, false},
      {u"/opt/zan/game/data/copy.bin", u"http://h/res/shared.z", std::nullopt, false, false},
      {u"/opt/zan/game/data/same.bin", u"http://h/res/shared.z", std::nullopt, false, false},
  };
  ASSERT_EQ(decision.resources.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ResourceEntry& got = decision.resources[i];
    EXPECT_EQ(WideToUtf8(got.local.Path()), WideToUtf8(expected[i].local)) << i;
    EXPECT_EQ(WideToUtf8(got.url), WideToUtf8(expected[i].url)) << i;
    EXPECT_EQ(got.size, expected[i].size) << i;
    EXPECT_EQ(got.sha1.size(), expected[i].hasSha1 ? 20u : 0u) << i;
    EXPECT_EQ(got.quickVerify, expected[i].quick) << i;
  }
  EXPECT_EQ(decision.resources[0].sha1, "\x01\x23\x45\x67\x89\xab\xcd\xef\x01\x23\x45\x67\x89\xab\xcd\xef\x01\x23\x45\x67");
}

TEST(UpdateDecision, PathsOutsideTheFolderRefuseTheManifest) {
  // Each case sets one path field to a value that leaves the folder: a parent step, an absolute
  // path, a drive prefix, a share path or a bare drive letter. In the list cases, one bad line
  // after a good one refuses the whole manifest.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Zan_Carvester/executable", u"../Zan_Carvester"},
      {u"Zan_Carvester/executable", u"/usr/bin/xterm"},
      {u"Zan_Carvester/folder", u"C:\\Windows"},
      {u"Zan_Carvester/folder", u"data\\..\\..\\etc"},
      {u"Zan_Carvester/resource/list", u"ok.vro\n..\\..\\home\\user\\.bashrc"},
      {u"Zan_Carvester/resource/list", u"/etc/passwd"},
      {u"Zan_Carvester/resource/removelist", u"ok.vro\n\\\\server\\share\\x"},
      {u"Zan_Carvester/resource/removelist", u"d:x"},
  };
  for (const auto& [key, value] : cases) {
    auto entries = BaseManifest();
    entries[key] = value;
    const UpdateDecision decision = Decide(entries);
    EXPECT_EQ(decision.kind, Kind::kWrongManifest) << WideToUtf8(key) << " = " << WideToUtf8(value);
  }
  auto entries = BaseManifest();
  entries[u"Zan_Carvester/resource/list"] = u"a.vro";
  // "1234" has four digits instead of forty, so ParseSha1 fails.
  entries[u"Zan_Carvester/resource/files/a.vro"] = u"sha1:1234";
  EXPECT_EQ(Decide(entries).kind, Kind::kWrongManifest) << "a digest of the wrong length";
}

// A refusal names the field and its value, but a server's value of any
// length or with line breaks makes neither a long message nor lines of its
// own in it.
TEST(UpdateDecision, ARefusalShowsLongValuesCutShort) {
  // The value carries a CR LF and 1 << 20 copies of 'x'. The reason must show the line break
  // escaped and must stay short, which the checks on its start, its length and its line feeds
  // confirm.
  const std::u16string huge = u"Fake\r\nAll is well" + std::u16string(1 << 20, u'x');
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"vendor", "vendor \"Fake\\x0D\\x0AAll is well"},
      {u"launcher/hash", "the launcher's /hash is not 40 hexadecimal digits: \"Fake\\x0D\\x0AAll is well"},
      {u"Zan_Carvester/resource/files/a.vro", "the SHA-1 of \"a.vro\" is not 40 hexadecimal digits: \"Fake"},
  };
  for (const auto& [key, start] : cases) {
    auto entries = BaseManifest();
    entries[u"Zan_Carvester/resource/list"] = u"a.vro";
    // For the resource case, the huge text becomes the entry's sha1 attribute; the other keys take
    // it as their whole value.
    entries[key] = key == std::u16string_view(u"Zan_Carvester/resource/files/a.vro") ? u"sha1:" + huge : huge;
    const UpdateDecision decision = Decide(entries);
    EXPECT_EQ(decision.kind, Kind::kWrongManifest) << start;
    EXPECT_EQ(decision.reason.rfind(start, 0), 0u) << decision.reason.substr(0, 200);
    EXPECT_LT(decision.reason.size(), 400u) << start;
    EXPECT_EQ(decision.reason.find('\n'), std::string::npos) << start;
  }
}

// A size is a 32-bit unsigned decimal or nothing; anything else refuses the
// manifest, even one that would first have brought a new launcher.
TEST(UpdateDecision, SizesThatAreNotSizesRefuseTheManifest) {
  // Leading zeros and surrounding blanks are accepted. A sign, a hex prefix, trailing letters, an
  // empty text and anything above UINT32_MAX are not.
  const std::pair<const char16_t*, std::optional<uint32_t>> cases[] = {
      {u"0", 0u}, {u"4294967295", 4294967295u}, {u" 12 ", 12u}, {u"007", 7u},
      {u"4294967296", std::nullopt}, {u"99999999999", std::nullopt}, {u"-1", std::nullopt},
      {u"+5", std::nullopt}, {u"12abc", std::nullopt}, {u"", std::nullopt}, {u"0x10", std::nullopt},
  };
  for (const auto& [size, expected] : cases) {
    auto entries = BaseManifest();
    // With a foreign launcher digest, a good size still gives kSelfUpdate with the resource parsed
    // and kept, while a bad size refuses even that.
    entries[u"launcher/hash"] = u"2222222222222222222222222222222222222222";
    entries[u"Zan_Carvester/resource/list"] = u"a.vro";
    entries[u"Zan_Carvester/resource/files/a.vro"] = std::u16string(u"size:") + size;
    const UpdateDecision decision = Decide(entries);
    if (!expected) {
      EXPECT_EQ(decision.kind, Kind::kWrongManifest) << WideToUtf8(size);
      continue;
    }
    EXPECT_EQ(decision.kind, Kind::kSelfUpdate) << WideToUtf8(size) << ": " << decision.reason;
    ASSERT_EQ(decision.resources.size(), 1u);
    EXPECT_EQ(decision.resources[0].size, expected) << WideToUtf8(size);
  }
}

}  // namespace
