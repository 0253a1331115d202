/*
 * Tests ChunkedDecoder by feeding encoded bodies in pieces of several sizes and gathering the
 * produced bytes, the last status and the consumed count. Well-formed bodies must decode to the
 * same result however they are split, with trailing bytes left unconsumed. Broken framing must
 * give kBad. A failed decoder must stay failed, and a body cut short must keep asking for more.
 */
#include "common/http/ChunkedDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result summed over every piece fed to one decoder.
struct Decoded {
  ChunkedDecoder::Status status;
  std::string body;
  size_t consumed = 0;  // of the whole input
};

// Feeds input in pieces of at most step bytes.
Decoded Decode(const std::string& input, size_t step) {
  ChunkedDecoder decoder;
  // status starts at kMore so the loop below runs at least once for any non-empty input.
  Decoded out{ChunkedDecoder::Status::kMore, {}};
  // The loop stops as soon as the status leaves kMore, so bytes after the body's end are never fed
  // again. For example, "0\r\n\r\nNEXT" with step 7 gives the first piece "0\r\n\r\nNE", consumed
  // 5 and kDone, and the loop ends.
  for (size_t pos = 0; pos < input.size() && out.status == ChunkedDecoder::Status::kMore;) {
    // substr clamps the last piece, so step 7 on 9 bytes gives pieces of 7 and 2.
    std::string piece = input.substr(pos, step);
    size_t produced = 0;
    size_t consumed = 0;
    // Decode works in place, so it gets a writable copy, and the produced bytes are read from the
    // front of that same copy.
    out.status = decoder.Decode(reinterpret_cast<uint8_t*>(piece.data()), piece.size(), produced, consumed);
    out.body.append(piece.data(), produced);
    out.consumed += consumed;
    pos += piece.size();
  }
  return out;
}

TEST(ChunkedDecoder, DecodesWhateverThePieces) {
  const struct {
    const char* name;
    std::string input;
    std::string body;
  } cases[] = {
      {"plain", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
      {"hex and extensions", "A;ext=1;q=\"x\"\r\n0123456789\r\nb \r\nabcdefghijk\r\n0;last\r\n\r\n",
       "0123456789abcdefghijk"},
      {"bare line feeds", "3\nabc\n0\n\n", "abc"},
      {"trailers", "2\r\nhi\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "hi"},
      {"empty body", "0\r\n\r\n", ""},
      {"CR LF inside data", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Step 1 splits every CR and LF from its partner. Steps 2 and 7 let a piece straddle the end
    // of the body. The whole size ends the first piece exactly at the body's end.
    for (size_t step : {size_t{1}, size_t{2}, size_t{7}, c.input.size()}) {
      // "NEXT" follows the body so that the consumed check proves the decoder stops at the body's
      // end.
      const Decoded d = Decode(c.input + "NEXT", step);
      EXPECT_EQ(d.status, ChunkedDecoder::Status::kDone) << c.name << " step " << step;
      EXPECT_EQ(d.body, c.body) << c.name << " step " << step;
      EXPECT_EQ(d.consumed, c.input.size()) << c.name << " step " << step;  // "NEXT" is not the body's
    }
  }
}

TEST(ChunkedDecoder, RefusesBrokenFraming) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"not hexadecimal", "zz\r\n"},
      {"no size", "\r\nabc\r\n"},
      {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n"},
      {"size beyond 64 bits", "10000000000000000\r\n"},
      {"CR without LF", "2\rab"},
      {"endless extension", "1;" + std::string(5000, 'x') + "\r\n"},
      {"endless trailer", "0\r\n" + std::string(70000, 'x')},
  };
  for (const auto& c : cases) {
    // Pieces of 3 bytes make the bad line or size cross call boundaries before it is refused.
    const Decoded d = Decode(c.input, 3);
    EXPECT_EQ(d.status, ChunkedDecoder::Status::kBad) << c.name;
  }
  // A fresh decoder shows that the fault text names chunked framing and that kBad sticks even for
  // a valid body afterwards.
  ChunkedDecoder decoder;
  std::string bad = "x\r\n";
  size_t produced, consumed;
  EXPECT_EQ(decoder.Decode(reinterpret_cast<uint8_t*>(bad.data()), bad.size(), produced, consumed),
            ChunkedDecoder::Status::kBad);
  EXPECT_NE(decoder.Fault().find("chunked"), std::string::npos);
  std::string good = "0\r\n\r\n";
  EXPECT_EQ(decoder.Decode(reinterpret_cast<uint8_t*>(good.data()), good.size(), produced, consumed),
            ChunkedDecoder::Status::kBad);  // stays failed
}

TEST(ChunkedDecoder, UnfinishedBodyWantsMore) {
  // Only 3 of the announced 5 data bytes arrive: they are produced, and the status stays kMore.
  const Decoded d = Decode("5\r\nhel", 100);
  EXPECT_EQ(d.status, ChunkedDecoder::Status::kMore);
  EXPECT_EQ(d.body, "hel");
}

}  // namespace
