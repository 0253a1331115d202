/*
 * Compresses a sample with zlib as gzip, zlib and bare deflate. The test feeds each form in pieces
 * of several sizes and checks the decoded bytes, Finished, and that no sink piece exceeds
 * kOutputArea. It also covers cut, damaged and plain bodies and a sink that refuses.
 */
#include "common/http/BodyInflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's own encoder: windowBits 15 zlib, 31 gzip, -15 bare deflate.
Bytes Compress(const Bytes& data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound leaves room for the whole stream, so one deflate call with Z_FINISH completes it.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes Sample() {
  Bytes data;
  // 300000 bytes, more than four 64 KiB output areas, so the sink is called several times.
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<uint8_t>((i * 7) ^ (i >> 5)));
  return data;
}

struct Decoded {
  bool fed = true;
  bool finished = false;
  Bytes bytes;
  size_t largestPiece = 0;
};

Decoded Decode(const Bytes& body, size_t step) {
  BodyInflater inflater;
  Decoded out;
  const auto sink = [&](const uint8_t* p, size_t n) {
    out.bytes.insert(out.bytes.end(), p, p + n);
    out.largestPiece = std::max(out.largestPiece, n);
    return true;
  };
  // Stops at the first Feed that returns false, as a caller would.
  for (size_t pos = 0; pos < body.size() && out.fed; pos += step) {
    out.fed = inflater.Feed(body.data() + pos, std::min(step, body.size() - pos), sink);
  }
  out.finished = inflater.Finished();
  return out;
}

TEST(BodyInflater, DecodesEveryFormAServerSendsInAnyPieces) {
  const Bytes data = Sample();
  Bytes trailing = Compress(data, 31);
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  const struct {
    const char* what;
    Bytes body;
  } cases[] = {
      {"gzip", Compress(data, 31)},
      {"zlib", Compress(data, 15)},
      {"bare deflate", Compress(data, -15)},
      {"bytes after the end", trailing},
  };
  for (const auto& c : cases) {
    // Pieces of 1 byte make the bare-deflate detection rely on the kept bytes being replayed
    // across many feeds.
    for (const size_t step : {size_t{1}, size_t{7}, size_t{4096}, c.body.size()}) {
      const Decoded out = Decode(c.body, step);
      EXPECT_TRUE(out.fed) << c.what << " in pieces of " << step;
      EXPECT_TRUE(out.finished) << c.what << " in pieces of " << step;
      EXPECT_TRUE(out.bytes == data) << c.what << " in pieces of " << step;
      EXPECT_LE(out.largestPiece, BodyInflater::kOutputArea);
    }
  }
}

TEST(BodyInflater, RefusesWhatIsNotCompressedAndTellsACutBody) {
  const Bytes gzip = Compress(Sample(), 31);
  // Every piece of half a stream is accepted; only Finished shows that the body was cut.
  const Decoded cut = Decode(Bytes(gzip.begin(), gzip.begin() + gzip.size() / 2), 1000);
  EXPECT_TRUE(cut.fed);
  EXPECT_FALSE(cut.finished);

  Bytes damaged = gzip;
  damaged[gzip.size() / 2] ^= 0xFF;
  damaged[gzip.size() / 2 + 1] ^= 0x5A;
  const Bytes plain(5000, 'x');
  for (const Bytes& body : {damaged, plain}) {
    const Decoded out = Decode(body, 512);
    // Either a Feed fails or the stream never ends; either way the body is not taken as complete.
    EXPECT_FALSE(out.fed && out.finished);
  }

  BodyInflater inflater;
  const auto refuse = [](const uint8_t*, size_t) { return false; };
  // A sink that refuses fails Feed, and the fault names the storing and not the data.
  EXPECT_FALSE(inflater.Feed(gzip.data(), gzip.size(), refuse));
  EXPECT_NE(inflater.Fault().find("cannot be stored"), std::string::npos) << inflater.Fault();
}

}  // namespace
