#include "host/scheme/ClientScheme.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/debug/DebugOutput.h"
#include "common/path/PathSplit.h"
#include "common/system/MimeType.h"
#include "common/system/NativePath.h"
#include "common/system/RegularFile.h"
#include "common/text/CodePage.h"
#include "common/text/KeyValueList.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"
#include "common/text/UrlText.h"
#include "formats/pixel/PictureSize.h"
#include "formats/png/PngCodec.h"
#include "formats/png/PngStored.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/scheme/FrameOptions.h"

namespace {

constexpr int64_t kRenderCacheAge = 10000;
constexpr uint64_t kMaxLocalFileSize = uint64_t{1} << 32;
constexpr char kOctetStream[] = "application/octet-stream";

SharedBytesPtr BytesOf(std::string_view text) {
  KaMemStream stream;
  stream.Write(text.data(), static_cast<uint32_t>(text.size()));
  return std::make_shared<const SharedBytes>(std::move(stream));
}

SharedBytesPtr BytesOf(KaMemStream&& stream) { return std::make_shared<const SharedBytes>(std::move(stream)); }

// "资源未找到，请重新安装软件" in GBK, the notice of a missing page file.
const SharedBytesPtr& MissingUiFileBody() {
  static const SharedBytesPtr body = [] {
    std::string gbk;
    WideToCodePage(gbk, u"资源未找到，请重新安装软件", "CP936");
    return BytesOf(gbk);
  }();
  return body;
}

SchemeReply Refused() { return {}; }

SchemeReply Answer(int status, std::string mimeType, SharedBytesPtr body) {
  SchemeReply reply;
  reply.kind = SchemeReply::Answered;
  reply.status = status;
  reply.mimeType = std::move(mimeType);
  reply.body = std::move(body);
  return reply;
}

// The file branch's answers are never kept by the browser.
SchemeReply NoCache(SchemeReply reply) {
  reply.headers.emplace_back("Cache-Control", "No-cache");
  return reply;
}

// An answer of the file branch: an empty body is the error page, which
// says why on a line after "BAD" when there is a reason.
SchemeReply FileAnswer(SharedBytesPtr body, std::string mimeType, std::string_view why = {}) {
  static const SharedBytesPtr bad = BytesOf("BAD");
  if (body && !body->empty()) return NoCache(Answer(200, std::move(mimeType), std::move(body)));
  return NoCache(Answer(500, "text/plain", why.empty() ? bad : BytesOf("BAD\n" + std::string(why))));
}

// An archive that a worker holds, or that stayed busy: the page may ask again.
SchemeReply Busy() {
  static const SharedBytesPtr busy = BytesOf("busy");
  return NoCache(Answer(503, "text/plain", busy));
}

// A local file's answer: no file is the error page.
SchemeReply FileAnswer(LocalFileBodyPtr file) {
  if (!file) return FileAnswer(SharedBytesPtr(), {});
  SchemeReply reply = NoCache(Answer(200, kOctetStream, nullptr));
  reply.file = std::move(file);
  return reply;
}

std::u16string Segment(std::u16string text) {
  TrimW(text);
  return UrlDecodeW(text);
}

SchemeReply UiFile(ZANKaCore& core, const std::vector<std::u16string>& segments) {
  std::u16string name;
  for (size_t i = 1; i < segments.size(); ++i) {
    std::u16string piece = Segment(segments[i]);
    if (piece.empty()) continue;
    if (!name.empty()) name += u'/';
    name += piece;
  }
  if (name.empty()) name = u"index.htm";
  SharedBytesPtr file = core.uiFiles().Find(name);
  if (!file) return Answer(404, "text/plain", MissingUiFileBody());
  std::u16string type;
  return Answer(200, GetMimeType(name, type) ? WideToUtf8(type) : kOctetStream, std::move(file));
}

// Only an absolute path without "." or ".." steps names a place by itself.
bool IsPlainAbsolutePath(const std::u16string& path) {
  if (path.empty() || path[0] != u'/') return false;
  std::vector<std::u16string> steps;
  SplitString(path, u'/', steps);
  return std::none_of(steps.begin(), steps.end(), [](const std::u16string& step) { return step == u"." || step == u".."; });
}

// The regular file at path, opened to be served; null when there is none.
LocalFileBodyPtr OpenLocalFile(std::u16string path) {
  ToNativeSeparators(path);
  if (!IsPlainAbsolutePath(path)) return nullptr;
  struct stat info {};
  UniqueFd fd = OpenRegularFile(NativePath(path), O_RDONLY, nullptr, &info);
  if (!fd || static_cast<uint64_t>(info.st_size) >= kMaxLocalFileSize || info.st_size == 0) return nullptr;
  return std::make_shared<const LocalFileBody>(std::move(fd), static_cast<uint64_t>(info.st_size));
}

// The frame a URL's segment names ("12.png" is frame 12); nothing for a
// number too large for a frame, which names no frame at all.
std::optional<uint32_t> FrameNumber(std::u16string text) {
  text = Segment(std::move(text));
  const size_t cut = text.find_last_of(u"\\/");
  const std::u16string_view number = std::u16string_view(text).substr(cut == std::u16string::npos ? 0 : cut + 1);
  return WStringToIndex(number);
}

// Encoded bytes that keep their share of the render budget while they live.
SharedBytesPtr WithShare(KaMemStream&& bytes, RenderBudget::Share share) {
  struct Held {
    SharedBytes bytes;
    RenderBudget::Share share;
  };
  auto held = std::make_shared<Held>(Held{SharedBytes(std::move(bytes)), std::move(share)});
  return SharedBytesPtr(held, &held->bytes);
}

// The error page of a frame that cannot be drawn, saying why.
SchemeReply RenderFailed(std::u16string_view url, std::string_view why) {
  DebugPrintW("ERROR IN ExtractPictureToStream - {}\n", url);
  return FileAnswer(nullptr, {}, why);
}

// A frame rendered as a PNG picture, from the cache when it is there. The
// render first takes its share of the render budget: at once while the
// archive is locked, or else after letting the archive go, waiting for the
// share and locking the archive again (the frame is then measured again,
// as the archive may have changed meanwhile). A frame that needs more than
// the whole budget, or whose share does not come free in time, is refused
// with the error page.
SchemeReply Frame(ZANKaCore& core, std::u16string_view url, std::u16string_view query, const std::u16string& key,
                  LockedArchive archive, const std::u16string& entry, uint32_t frame) {
  constexpr int kBudgetAttempts = 3;
  SchemeCacher& cache = core.renderCache();
  RenderBudget& budget = core.renderBudget();
  const VRO_EXOPT options = FrameRenderOptions(query);
  RenderBudget::Share share;
  for (int attempt = 1;; ++attempt) {
    if (SharedBytesPtr hit = cache.Lookup(url, archive.serial())) {
      archive.Release();
      DebugPrintW("[INFO]SchemeCacher: Hit -> {}\n", url);
      return FileAnswer(std::move(hit), "image/png");
    }
    RenderSize size;
    if (!archive->MeasureRender(entry, frame, &options, size)) {
      const std::string why = archive->LastError();
      archive.Release();
      return RenderFailed(url, why);
    }
    const uint64_t bytes = FrameRequestBytes(size);
    if (share.bytes() < bytes) {
      share = {};
      share = budget.Take(bytes, std::chrono::milliseconds(0));
    }
    if (share) break;
    archive.Release();
    if (bytes <= budget.Capacity() && attempt < kBudgetAttempts) share = budget.Take(bytes, core.renderBudgetWait());
    if (!share) {
      DebugPrintW("[INFO]RenderBudget: Refused -> {} ({} bytes)\n", url, bytes);
      return FileAnswer(nullptr, {}, budget.Refusal(bytes));
    }
    ArchiveLookup lookup = ArchiveLookup::kNotOpen;
    archive = core.archives().GetArchive(key, &lookup);
    if (lookup == ArchiveLookup::kBusy) return Busy();
    if (!archive) return Refused();
  }
  const uint64_t serial = archive.serial();
  const uint64_t epoch = cache.Epoch();
  PictureBuffer picture;
  const bool rendered = archive->ExtractPictureToStream(entry, frame, picture, &options);
  const std::string why = rendered ? std::string() : archive->LastError();
  archive.Release();
  if (!rendered) return RenderFailed(url, why);
  KaMemStream png;
  const bool encoded = EncodePng(png, picture.pixels.Data(), picture.width, picture.height, 0);
  picture = {};  // the raw picture goes as soon as its PNG is made
  if (!encoded) return Refused();
  share.Keep(png.GetCapacity());
  SharedBytesPtr body = WithShare(std::move(png), std::move(share));
  cache.Insert(url, serial, body, epoch);
  return FileAnswer(std::move(body), "image/png");
}

SchemeReply ArchiveRequest(ZANKaCore& core, std::u16string_view url, std::u16string_view query,
                           const std::vector<std::u16string>& segments) {
  core.renderCache().Purge(kRenderCacheAge);
  const std::u16string key = Segment(segments[1]);
  ArchiveLookup lookup = ArchiveLookup::kNotOpen;
  LockedArchive archive = core.archives().GetArchive(key, &lookup);
  if (lookup == ArchiveLookup::kBusy) return Busy();
  if (!archive) return Refused();
  const std::u16string entry = Segment(segments[2]);
  if (segments.size() > 3) {
    const std::optional<uint32_t> frame = FrameNumber(segments[3]);
    if (frame) return Frame(core, url, query, key, std::move(archive), entry, *frame);
    archive.Release();
    return FileAnswer(nullptr, {}, Reason(reasons::kNoSuchFrame));  // as a frame that cannot be rendered
  }
  KaMemStream bytes;
  const bool read = archive->ReadSubFile(entry, bytes);
  archive.Release();
  if (!read) return Refused();
  return FileAnswer(BytesOf(std::move(bytes)), kOctetStream);
}

SchemeReply FileRequest(ZANKaCore& core, std::u16string_view url, const UrlPartsW& parts,
                        const std::vector<std::u16string>& segments) {
  if (segments.size() == 1) {
    KeyValueMapNoCaseW items;
    ParseKeyValueListNoCase(parts.query, items);
    const auto command = items.find(u"command");
    if (command == items.end() || CompareNoCaseW(command->second, u"cleancache") != 0) return Refused();
    core.renderCache().Purge(0);
    return FileAnswer(BytesOf("OK"), "text/plain");
  }
  if (segments.size() == 2) return FileAnswer(OpenLocalFile(Segment(segments[1])));
  return ArchiveRequest(core, url, parts.query, segments);
}

// The path segments of a URL of the program's own host; none for any other.
std::vector<std::u16string> OwnSegments(const UrlPartsW& parts) {
  std::vector<std::u16string> segments;
  if (CompareNoCaseW(parts.scheme, u"client") != 0 || CompareNoCaseW(parts.host, kClientSchemeHost) != 0)
    return segments;
  SplitString(parts.path, u'/', segments);
  return segments;
}

bool IsUiSegment(const std::vector<std::u16string>& segments) {
  return !segments.empty() && CompareNoCaseW(segments[0], u"ui") == 0;
}

}  // namespace

bool IsUiFileRequest(std::u16string_view url) { return IsUiSegment(OwnSegments(SplitUrlW(url))); }

uint64_t FrameRequestBytes(const RenderSize& size) {
  if (size.peakBytes >= kHugeRenderBytes) return kHugeRenderBytes;
  const uint64_t picture = size.width * size.height * 4;  // within the peak, so it cannot wrap
  if (picture > kMaxPictureBytes) return kHugeRenderBytes;  // no render makes it
  const uint64_t png = StoredPngBytes(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
  return std::max(size.peakBytes, picture + png);
}

SchemeReply HandleClientRequest(ZANKaCore& core, std::u16string_view url, SchemeInitiator initiator) {
  const UrlPartsW parts = SplitUrlW(url);
  const std::vector<std::u16string> segments = OwnSegments(parts);
  if (segments.empty()) return Refused();
  if (IsUiSegment(segments)) return UiFile(core, segments);
  if (CompareNoCaseW(segments[0], u"file") != 0 || initiator != SchemeInitiator::Trusted) return Refused();
  return FileRequest(core, url, parts, segments);
}
