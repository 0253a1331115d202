#include "host/scheme/ClientScheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/debug/DebugOutput.h"
#include "common/path/PathSplit.h"
#include "common/system/MimeType.h"
#include "common/system/NativePath.h"
#include "common/system/UniqueFd.h"
#include "common/text/CodePage.h"
#include "common/text/KeyValueList.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"
#include "common/text/UrlText.h"
#include "formats/png/PngCodec.h"
#include "formats/render/PictureBuffer.h"
#include "host/core/ZANKaCore.h"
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

// An answer of the file branch: an empty body is the error page, which
// says why on a line after "BAD" when there is a reason.
SchemeReply FileAnswer(SharedBytesPtr body, std::string mimeType, std::string_view why = {}) {
  static const SharedBytesPtr bad = BytesOf("BAD");
  SchemeReply reply;
  if (body && !body->empty()) {
    reply = Answer(200, std::move(mimeType), std::move(body));
  } else {
    reply = Answer(500, "text/plain", why.empty() ? bad : BytesOf("BAD\n" + std::string(why)));
  }
  reply.headers.emplace_back("Cache-Control", "No-cache");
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

// The whole regular file at path, or an empty stream.
KaMemStream ReadLocalFile(std::u16string path) {
  KaMemStream bytes;
  ToNativeSeparators(path);
  if (!IsPlainAbsolutePath(path)) return bytes;
  // Non-blocking, so that a pipe or a device never holds the request.
  UniqueFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) >= kMaxLocalFileSize || info.st_size == 0)
    return bytes;
  const uint32_t size = static_cast<uint32_t>(info.st_size);
  uint8_t* target = bytes.SetSize(size) ? bytes.Lock(0, size, kLockWrite) : nullptr;
  if (target == nullptr) return KaMemStream();
  for (uint32_t done = 0; done < size;) {
    const ssize_t got = ::read(fd.Get(), target + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return KaMemStream();  // unreadable, or it shrank meanwhile
    done += static_cast<uint32_t>(got);
  }
  bytes.Unlock();
  return bytes;
}

uint32_t FrameNumber(std::u16string text) {
  text = Segment(std::move(text));
  const size_t cut = text.find_last_of(u"\\/");
  return WStringToUInt(cut == std::u16string::npos ? std::u16string_view(text) : std::u16string_view(text).substr(cut + 1));
}

SchemeReply Frame(ZANKaCore& core, std::u16string_view url, std::u16string_view query, LockedArchive& archive,
                  const std::u16string& entry, uint32_t frame) {
  SchemeCacher& cache = core.renderCache();
  const uint64_t serial = archive.serial();
  if (SharedBytesPtr hit = cache.Lookup(url, serial)) {
    archive.Release();
    DebugPrintW("[INFO]SchemeCacher: Hit -> {}\n", url);
    return FileAnswer(std::move(hit), "image/png");
  }
  const VRO_EXOPT options = FrameRenderOptions(query);
  const uint64_t epoch = cache.Epoch();
  PictureBuffer picture;
  const bool rendered = archive->ExtractPictureToStream(entry, frame, picture, &options);
  const std::string why = rendered ? std::string() : archive->LastError();
  archive.Release();
  if (!rendered) {
    DebugPrintW("ERROR IN ExtractPictureToStream - {}\n", url);
    return FileAnswer(nullptr, {}, why);
  }
  KaMemStream png;
  if (!EncodePng(png, picture.pixels.Data(), picture.width, picture.height, 0)) return Refused();
  SharedBytesPtr body = BytesOf(std::move(png));
  cache.Insert(url, serial, body, epoch);
  return FileAnswer(std::move(body), "image/png");
}

SchemeReply ArchiveRequest(ZANKaCore& core, std::u16string_view url, std::u16string_view query,
                           const std::vector<std::u16string>& segments) {
  core.renderCache().Purge(kRenderCacheAge);
  LockedArchive archive = core.archives().GetArchive(Segment(segments[1]));
  if (!archive) return Refused();
  const std::u16string entry = Segment(segments[2]);
  if (segments.size() > 3) return Frame(core, url, query, archive, entry, FrameNumber(segments[3]));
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
  if (segments.size() == 2) return FileAnswer(BytesOf(ReadLocalFile(Segment(segments[1]))), kOctetStream);
  return ArchiveRequest(core, url, parts.query, segments);
}

}  // namespace

SchemeReply HandleClientRequest(ZANKaCore& core, std::u16string_view url, SchemeInitiator initiator) {
  const UrlPartsW parts = SplitUrlW(url);
  if (CompareNoCaseW(parts.scheme, u"client") != 0 || CompareNoCaseW(parts.host, kClientSchemeHost) != 0)
    return Refused();
  std::vector<std::u16string> segments;
  SplitString(parts.path, u'/', segments);
  if (segments.empty()) return Refused();
  if (CompareNoCaseW(segments[0], u"ui") == 0) return UiFile(core, segments);
  if (CompareNoCaseW(segments[0], u"file") != 0 || initiator != SchemeInitiator::Trusted) return Refused();
  return FileRequest(core, url, parts, segments);
}
