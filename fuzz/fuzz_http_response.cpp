// libFuzzer target for what the download connection reads from a server: the
// header block (status line, headers, Content-Range, encodings, Location
// resolved against a request URL) and the body after it, taken as chunked
// when the head says so and then as gzip or deflate data, fed to the decoders
// in pieces whose size the first input byte picks.
//
// Build: this file linked with zan_common, -fsanitize=fuzzer. Seeds:
// tests/http/fuzz_seeds/http_response/.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/http/BodyInflater.h"
#include "common/http/ChunkedDecoder.h"
#include "common/http/HttpResponseHead.h"
#include "common/http/UrlReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t headEnd = FindHeadEnd(input);
  if (headEnd > size) __builtin_trap();
  const HttpResponseHead head = ParseResponseHead(input.substr(0, headEnd ? headEnd : size));
  if (head.contentRange && head.contentRange->hasSpan) {
    const ContentRange& range = *head.contentRange;
    if (range.first > range.last || (range.total && range.last >= *range.total)) __builtin_trap();
  }
  if (head.chunked && head.contentLength) __builtin_trap();
  if (!head.location.empty()) ResolveUrlReference("http://127.0.0.1:8080/dir/file.bin?x=1", head.location);

  std::vector<uint8_t> body(data + headEnd, data + size);
  const size_t step = size ? 1 + data[0] % 61 : 1;
  ChunkedDecoder chunks;
  BodyInflater inflater;
  size_t decoded = 0;
  const auto sink = [&](const uint8_t*, size_t count) {
    if (count == 0 || count > BodyInflater::kOutputArea) __builtin_trap();
    decoded += count;
    return decoded < (64u << 20);  // a bomb is cut short, as a full disk would
  };
  for (size_t pos = 0; pos < body.size(); pos += step) {
    const size_t count = std::min(step, body.size() - pos);
    size_t produced = count;
    size_t consumed = count;
    ChunkedDecoder::Status status = ChunkedDecoder::Status::kMore;
    if (head.chunked) {
      status = chunks.Decode(body.data() + pos, count, produced, consumed);
      if (produced > count || consumed > count) __builtin_trap();
    }
    if (!inflater.Feed(body.data() + pos, produced, sink) && inflater.Fault().empty()) __builtin_trap();
    if (status != ChunkedDecoder::Status::kMore) break;
  }
  return 0;
}
