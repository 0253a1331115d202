/*
 * Exercises the page's archive-browsing functions through a call harness, which returns each
 * function's value, whether a call was handled and the last reason given. The fixture class opens
 * plain_names.vro and sprites.vro before each test and gives shorthands for entry and frame info
 * on plain_names.vro. Expected values come from literal tables and from the fixture builder's
 * recorded entries. The tests cover good answers, wrong argument kinds, archives not open, missing
 * entries and the texts that list templates expand to.
 */
#include "host/api/BrowseFunctions.h"

#include <gtest/gtest.h>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"
#include "formats/testing/Fixtures.h"
#include "host/api/PageCallHarness.h"

namespace {

using page_calls::Int;
using page_calls::MinusZero;
using page_calls::Null;
using page_calls::Harness;
using page_calls::Text;
using formats_testing::Fixtures;

const std::u16string kPlain = Fixtures::WidePath("plain_names.vro");
const std::u16string kSprites = Fixtures::WidePath("sprites.vro");

ScriptValue Str(std::u16string_view text) { return Text(std::u16string(text)); }
// A default-built value is the undefined answer that several functions give on failure.
ScriptValue Undefined() { return {}; }

class BrowseFunctions : public testing::Test {
 protected:
  // Each open answers 1; ASSERT here stops the test before any check runs against an archive that
  // did not open.
  void SetUp() override {
    ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(kPlain)}), Int(1));
    ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(kSprites)}), Int(1));
  }
  ScriptValue Info(std::u16string_view entry, std::u16string_view key) {
    return h.Value(u"zanka_GetSubFileInfo", {Text(kPlain), Str(entry), Str(key)});
  }
  // Frames of plain_names.vro's sprite/a.img, which has seven of them (indices 0 to 6).
  ScriptValue NodeInfo(const ScriptValue& index, std::u16string_view key) {
    return h.Value(u"zanka_GetImgNodeInfo", {Text(kPlain), Text(u"sprite/a.img"), index, Str(key)});
  }
  Harness h;
};

TEST(BrowseOpenClose, ParseFileAndCloseFile) {
  Harness h;
  EXPECT_EQ(h.Value(u"zanka_ParseFile", {Text(kPlain)}), Int(1));
  // Opening the same path again still answers 1 and leaves one archive in the registry.
  EXPECT_EQ(h.Value(u"zanka_ParseFile", {Text(kPlain)}), Int(1));
  EXPECT_EQ(h.core().archives().Count(), 1u);
  // The .img file answers 2, an unreadable or missing file 0, and an argument that is not text -1.
  EXPECT_EQ(h.Value(u"zanka_ParseFile", {Text(Fixtures::WidePath("v2_formats.img"))}), Int(2));
  EXPECT_EQ(h.Value(u"zanka_ParseFile", {Text(Fixtures::WidePath("not_an_archive.bin"))}), Int(0));
  EXPECT_EQ(h.Value(u"zanka_ParseFile", {Text(Fixtures::WidePath("missing.vro"))}), Int(0));
  // Negative zero, null and an array holding the path count as not text, just as a plain number
  // does.
  for (const ScriptValue& notText : {Int(1), MinusZero(), Null(), ScriptValue::Array({Text(kPlain)})}) {
    EXPECT_EQ(h.Value(u"zanka_ParseFile", {notText}), Int(-1));
    EXPECT_EQ(h.Value(u"zanka_CloseFile", {notText}), ScriptValue::Bool(false));
  }
  // Failed opens added nothing: only plain_names.vro and v2_formats.img are open.
  EXPECT_EQ(h.core().archives().Count(), 2u);

  // With no argument at all the call is left unhandled instead of answering false.
  EXPECT_FALSE(h.Call(u"zanka_CloseFile", {}).handled);
  // The function name matches regardless of letter case; a second close answers false, and the
  // closed archive no longer answers counts.
  EXPECT_EQ(h.Value(u"ZANKA_closefile", {Text(kPlain)}), ScriptValue::Bool(true));
  EXPECT_EQ(h.Value(u"zanka_CloseFile", {Text(kPlain)}), ScriptValue::Bool(false));
  EXPECT_EQ(h.Value(u"zanka_GetSubFileCount", {Text(kPlain)}), Undefined());
}

TEST_F(BrowseFunctions, CountsAndNames) {
  const auto& plain = Fixtures::Get().File("plain_names.vro");
  EXPECT_EQ(h.Value(u"zanka_GetSubFileCount", {Text(kPlain)}), Int(static_cast<int32_t>(plain.entries.size())));
  EXPECT_EQ(h.Value(u"zanka_GetSubFileCount", {Text(u"/not/open.vro")}), Undefined());
  // Entry names match regardless of letter case; an entry that is not a sprite container has no
  // frame count.
  EXPECT_EQ(h.Value(u"zanka_GetImgNodeCount", {Text(kPlain), Text(u"SPRITE/A.IMG")}), Int(7));
  EXPECT_EQ(h.Value(u"zanka_GetImgNodeCount", {Text(kPlain), Text(u"music/c.ogg")}), Undefined());

  // A position names an entry everywhere but in zanka_SubFileExisted.
  EXPECT_EQ(Info(u"\u0007" u"0", u"FULLPATH"), Text(u"sprite/a.img"));
  // Here the position form is read as a plain name, so no entry matches it; a number instead of
  // text answers false, not undefined.
  EXPECT_EQ(h.Value(u"zanka_SubFileExisted", {Text(kPlain), Text(u"\u0007" u"0")}), ScriptValue::Bool(false));
  EXPECT_EQ(h.Value(u"zanka_SubFileExisted", {Text(kPlain), Text(u"DUP.txt")}), ScriptValue::Bool(true));
  EXPECT_EQ(h.Value(u"zanka_SubFileExisted", {Text(kPlain), Int(0)}), ScriptValue::Bool(false));
}

TEST_F(BrowseFunctions, SubFileInfoKeys) {
  const auto& entries = Fixtures::Get().File("plain_names.vro").entries;
  // The fixture builder's recorded offset of entry 6, which is expected for Dup.txt.
  const auto offset = [&](size_t i) { return Int(static_cast<int32_t>(entries[i].line.Number("offset"))); };
  // Some keys also answer in lower case (name, fileext, filefmt, size) and others do not (offset,
  // nodescount). FILEFMT need not equal the extension (data/d.pak answers spk) and is empty for
  // Dup.txt. A VERSION of 0 shows as empty text, and an empty key, unknown key or missing entry is
  // undefined.
  const struct {
    std::u16string_view entry, key;
    ScriptValue expected;
  } cases[] = {
      {u"sprite/a.img", u"name", Text(u"a.img")},
      {u"Sound\\b.wav", u"NAME", Text(u"b.wav")},
      {u"dup.TXT", u"fileext", Text(u"txt")},
      {u"share1.bin", u"FILEEXT", Text(u"bin")},
      {u"sprite/a.img", u"filefmt", Text(u"img")},
      {u"Sound\\b.wav", u"FILEFMT", Text(u"wav")},
      {u"music/c.ogg", u"FILEFMT", Text(u"ogg")},
      {u"inner.vro", u"FILEFMT", Text(u"vro")},
      {u"data/d.pak", u"FILEFMT", Text(u"spk")},
      {u"Dup.txt", u"FILEFMT", Text(u"")},
      {u"\u0007" u"4", u"FILEFMT", Text(u"spk")},
      {u"Dup.txt", u"size", Int(5)},
      {u"Dup.txt", u"OFFSET", offset(6)},
      {u"Dup.txt", u"offset", Undefined()},
      {u"sprite/a.img", u"VERSION", ScriptValue::UInt32(2)},
      {u"Dup.txt", u"VERSION", Text(u"")},
      {u"share2.bin", u"MASK", Int(1)},
      {u"odd/x_y_z_w_v_u.txt", u"FULLPATH", Text(u"odd/x_y_z_w_v_u.txt")},
      {u"inner.vro", u"INDEXOFFSET", Int(20 + 264 * 3)},
      {u"sprite/a.img", u"NODESCOUNT", Int(7)},
      {u"Dup.txt", u"NODESCOUNT", Undefined()},
      {u"Dup.txt", u"PASSWORD", Int(0)},
      {u"sprite/a.img", u"IMGPALETTE", Undefined()},
      {u"Dup.txt", u"nodescount", Undefined()},
      {u"Dup.txt", u"", Undefined()},
      {u"missing.txt", u"SIZE", Undefined()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Info(c.entry, c.key), c.expected) << WideToUtf8(c.entry) << " " << WideToUtf8(c.key);
  }
  // A key that is not text, or an entry given as null, answers undefined.
  EXPECT_EQ(h.Value(u"zanka_GetSubFileInfo", {Text(kPlain), Text(u"Dup.txt"), Int(1)}), Undefined());
  EXPECT_EQ(h.Value(u"zanka_GetSubFileInfo", {Text(kPlain), Null(), Text(u"SIZE")}), Undefined());
}

TEST_F(BrowseFunctions, Palettes) {
  const auto palette = [&](std::u16string_view entry) {
    return h.Value(u"zanka_GetSubFileInfo", {Text(kSprites), Str(entry), Text(u"IMGPALETTE")});
  };
  // img/v6_palettes.img holds three palettes of 4, 0 and 256 colours, and each colour arrives as
  // one unsigned 32-bit value.
  const ScriptValue v6 = palette(u"img/v6_palettes.img");
  ASSERT_TRUE(v6.IsArray());
  ASSERT_EQ(v6.Elements().size(), 3u);
  EXPECT_EQ(v6.Elements()[0].Elements().size(), 4u);
  EXPECT_TRUE(v6.Elements()[1].Elements().empty());
  ASSERT_EQ(v6.Elements()[2].Elements().size(), 256u);
  // grey(256, 5) of the fixture builder: colour i is (r, g, b, a) = (7i + 5, 13i, 29i + 5, 255 - i % 128).
  const uint32_t i = 200;
  // Packed as alpha, red, green, blue from the top byte down; for i = 200 that is a = 255 - 72 =
  // 183, r = 1405 & 255 = 125, g = 2600 & 255 = 40, b = 5805 & 255 = 173.
  const uint32_t expected = ((255 - i % 128) << 24) | (((7 * i + 5) & 255) << 16) | (((13 * i) & 255) << 8) |
                            ((29 * i + 5) & 255);
  EXPECT_EQ(v6.Elements()[2].Elements()[i], ScriptValue::UInt32(expected));
  // A container without palettes answers undefined, not an empty array, while v4_c256.img answers
  // a list of one palette.
  EXPECT_EQ(palette(u"img/v6_no_palettes.img"), Undefined());
  EXPECT_EQ(palette(u"img/v4_c256.img").Elements().size(), 1u);
}

TEST_F(BrowseFunctions, ImgNodeInfoKeysAndIndices) {
  // Indices are taken as integers or as digit text with spaces around it; an index past the seven
  // frames, a negative one, a huge one, negative zero, null or an array answers undefined. Frame 2
  // is a link (FORMAT 17), so it has a LINKID and no COLORFMT, while a frame that is not a link
  // answers -1.
  const struct {
    ScriptValue index;
    std::u16string_view key;
    ScriptValue expected;
  } cases[] = {
      {Int(0), u"id", Text(u"0")},
      {Int(0), u"COLORFMT", Text(u"A8R8G8B8")},
      {Int(0), u"colorfmt", Undefined()},
      {Int(0), u"COORDX", Int(5)},
      {Int(0), u"FRAMEWIDTH", Int(9)},
      {Int(0), u"TYPE", Int(5)},
      {Int(0), u"LINKID", Int(-1)},
      {Int(2), u"LINKID", Int(4)},
      {Int(2), u"FORMAT", Int(17)},
      {Int(2), u"COLORFMT", Undefined()},
      {Int(3), u"COLORFMT", Text(u"A1R5G5B5")},
      {Int(4), u"COLORFMT", Text(u"DXT3")},
      {Int(4), u"WIDTH", Int(8)},
      {Text(u"0"), u"datasize", Int(24)},
      {Text(u" 1 "), u"HEIGHT", Int(4)},
      {ScriptValue::UInt32(3000000000u), u"ID", Undefined()},
      {Int(-1), u"ID", Undefined()},
      {Int(7), u"ID", Undefined()},
      {MinusZero(), u"ID", Undefined()},
      {Null(), u"ID", Undefined()},
      {ScriptValue::Array({Int(1)}), u"ID", Undefined()},
      {Int(0), u"UNKNOWN", Undefined()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeInfo(c.index, c.key), c.expected) << ScriptValueToJson(c.index) << " " << WideToUtf8(c.key);
  }
  // A non-sprite entry has no frames; v1_form_b.img shows that coordinates can be negative; and
  // v4_c256.img answers PALETTE, which GetImgFormatText gives only for containers of version 4 or
  // 6.
  EXPECT_EQ(h.Value(u"zanka_GetImgNodeInfo", {Text(kPlain), Text(u"Dup.txt"), Int(0), Text(u"ID")}), Undefined());
  EXPECT_EQ(h.Value(u"zanka_GetImgNodeInfo", {Text(kSprites), Text(u"img/v1_form_b.img"), Int(0), Text(u"COORDX")}),
            Int(-3));
  EXPECT_EQ(h.Value(u"zanka_GetImgNodeInfo", {Text(kSprites), Text(u"img/v4_c256.img"), Int(0), Text(u"COLORFMT")}),
            Text(u"PALETTE"));
}

TEST_F(BrowseFunctions, SubFilesList) {
  // Builds the call from the archive, the template and any extra arguments, the param among them.
  const auto list = [&](const std::u16string& path, std::u16string_view templateText,
                        std::vector<ScriptValue> more = {}) {
    std::vector<ScriptValue> args{Text(path), Str(templateText)};
    for (ScriptValue& value : more) args.push_back(std::move(value));
    return h.Value(u"zanka_FormatSubFilesList", std::move(args));
  };
  // $INDEX$ counts from 0, and placeholder names match in lower case too.
  const ScriptValue thirteen = list(kPlain, u"$INDEX$:$name(encodeURI)$|");
  ASSERT_TRUE(thirteen.IsString());
  EXPECT_TRUE(thirteen.Text().starts_with(u"0:a.img|1:b.wav|2:c.ogg|")) << WideToUtf8(thirteen.Text());

  const auto& first = Fixtures::Get().File("plain_names.vro").entries[0].line;
  // As the expected text shows, $NAME()$ gives the name while a bare $NAME$ gives nothing, $SIZE$
  // and $OFFSET$ need no parentheses, and $$ yields one '$'.
  EXPECT_TRUE(list(kPlain, u"$NAME()$ $NAME$ $SIZE$ $OFFSET$ $$ $VERSION$;")
                  .Text()
                  .starts_with(Utf8ToWide("a.img  " + first.Text("size") + " " + first.Text("offset") + " $ 2;b.wav  ")));
  // The names percent-encoded; where names repeat, letter case aside, the
  // first entry answers for each of them.
  const std::u16string names = list(kPlain, u"$FULLPATH(encodeURI)$,").Text();
  // encodeURI writes the backslash as %5C.
  EXPECT_NE(names.find(u"Sound%5Cb.wav,"), std::u16string::npos);
  EXPECT_NE(names.find(u"Dup.txt,Dup.txt,"), std::u16string::npos);

  // The param, read whatever its kind; text it brings in unfiltered is
  // expanded too, text it brings in escaped is not.
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(Fixtures::WidePath("thirteen.vro"))}), Int(1));
  // thirteen.vro has thirteen entries. Param text brought in unfiltered yields <0> for each, with
  // its $NODESCOUNT$ read as 0, while htmlentities also escapes '$' as &#36;, so nothing in that
  // text is expanded.
  std::u16string expanded, escaped;
  for (int i = 0; i < 13; ++i) {
    expanded += u"<0>";
    escaped += u"&lt;&#36;NODESCOUNT&#36;&gt;";
  }
  EXPECT_EQ(list(Fixtures::WidePath("thirteen.vro"), u"$PARAM()$", {Text(u"<$NODESCOUNT$>")}), Text(expanded));
  EXPECT_EQ(list(Fixtures::WidePath("thirteen.vro"), u"$PARAM(htmlentities)$", {Text(u"<$NODESCOUNT$>")}),
            Text(escaped));
  // A number param is written as its text; with no param the placeholder is empty.
  EXPECT_EQ(list(kPlain, u"[$PARAM()$]", {Int(-7)}).Text().substr(0, 8), u"[-7][-7]");
  EXPECT_EQ(list(kPlain, u"$PARAM()$").Text(), u"");

  EXPECT_EQ(list(kSprites, u"$NODESCOUNT$,").Text().substr(0, 14), u"0,5,2,7,2,9,3,");
  // A one-character template gives one character per entry, so the length equals the entry count.
  EXPECT_EQ(list(kPlain, u"x", {}).Text().size(), Fixtures::Get().File("plain_names.vro").entries.size());
  // A template that is not text answers empty text, but an archive argument that is not text, or
  // an archive that is not open, answers undefined.
  EXPECT_EQ(h.Value(u"zanka_FormatSubFilesList", {Text(kPlain), Int(3)}), Text(u""));
  EXPECT_EQ(h.Value(u"zanka_FormatSubFilesList", {Int(3), Text(u"x")}), Undefined());
  EXPECT_EQ(h.Value(u"zanka_FormatSubFilesList", {Text(u"/not/open.vro"), Text(u"x")}), Undefined());
}

TEST_F(BrowseFunctions, ImgNodesList) {
  const auto nodes = [&](std::u16string_view entry, std::u16string_view templateText) {
    return h.Value(u"zanka_FormatImgNodesList", {Text(kPlain), Str(entry), Str(templateText), Text(u"p")});
  };
  // The template splits at its newline: the part before it, \r included, renders ordinary frames,
  // and the part after it renders link frames, here frame 2, which links to 4.
  EXPECT_EQ(nodes(u"sprite/a.img", u"$INDEX$:$COLORBIT$/$COLORFMT$:$LINKID$ \r\nL$ID$>$LINKID$ "),
            Text(u"0:32/A8R8G8B8:5 \r1:16/A4R4G4B4:6 \rL2>4 3:16/A1R5G5B5:7 \r4:16(LOW)/DXT3:6 \r"
                 u"5:16(LOW)/DXT5:7 \r6:32/A8R8G8B8:6 \r"));
  // With no second part, link frames produce nothing, so ID 2 is missing.
  EXPECT_EQ(nodes(u"sprite/a.img", u"$ID$;"), Text(u"0;1;3;4;5;6;"));
  // The fourth argument fills $PARAM()$ on each row.
  EXPECT_EQ(nodes(u"sprite/a.img", u"$WIDTH$x$HEIGHT$@$COORDX$,$COORDY$ $TEXU$$PARAM()$\n"),
            Text(u"3x2@5,5 0p4x4@0,0 0p2x5@0,0 0p8x8@0,0 0p4x4@0,0 0p0x0@0,0 0p"));
  // Called with three arguments, that is, with no param.
  EXPECT_EQ(h.Value(u"zanka_FormatImgNodesList", {Text(kSprites), Text(u"img/v1_form_b.img"), Text(u"$COORDX$ ")}),
            Text(u"-3 0 2 0 "));
  const ScriptValue textures =
      h.Value(u"zanka_FormatImgNodesList",
              {Text(kSprites), Text(u"img/v5_textures.img"), Text(u"$V5U10$,$TEXINDEX$,$TEXU$,$TEXVH$,$TEXROTATED$;")});
  EXPECT_EQ(textures, Text(u"9,0,0,8,0;0,1,2,19,1;0,0,0,0,0;0,0,0,0,0;"));

  // This function answers -1 on failure instead of undefined.
  for (const std::u16string_view entry : {u"Dup.txt", u"missing.img"}) EXPECT_EQ(nodes(entry, u"x"), Int(-1));
  EXPECT_EQ(h.Value(u"zanka_FormatImgNodesList", {Text(kPlain), Int(0), Text(u"x")}), Int(-1));
  EXPECT_EQ(h.Value(u"zanka_FormatImgNodesList", {Text(u"/not/open.vro"), Text(u"sprite/a.img"), Text(u"x")}),
            Int(-1));
  // Without a template the call is not handled.
  EXPECT_FALSE(h.Call(u"zanka_FormatImgNodesList", {Text(kPlain), Text(u"sprite/a.img")}).handled);
}

// An entry whose frames cannot be listed says why, each time: also once an
// earlier call had judged it, and another entry's reason came after.
TEST_F(BrowseFunctions, ImgNodesListSaysWhyNot) {
  // Each call must fail with -1 before the reason it left is read.
  const auto why = [&](const std::u16string& archive, std::u16string_view entry) {
    EXPECT_EQ(h.Value(u"zanka_FormatImgNodesList", {Text(archive), Str(entry), Text(u"x")}), Int(-1));
    return h.LastReason();
  };
  const std::string sound = "music/c.ogg: the sprite container does not start with a sprite container's magic";
  const std::string cut = "tiny.img: the sprite container is cut short";
  EXPECT_EQ(why(kPlain, u"music/c.ogg"), sound);
  EXPECT_EQ(why(kPlain, u"tiny.img"), cut);
  EXPECT_EQ(why(kPlain, u"music/c.ogg"), sound);
  EXPECT_EQ(why(kPlain, u"tiny.img"), cut);
  // Reasons about the archive or about an empty entry carry no entry-name prefix, unlike reasons
  // about an entry's content.
  EXPECT_EQ(why(kPlain, u"missing.img"), "the archive has no such entry");
  EXPECT_EQ(why(kSprites, u"img/empty.img"), "the entry is empty");
}

}  // namespace
