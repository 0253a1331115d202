// Frame pictures replaced by PNG pictures from disk.
#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "common/path/PathSplit.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/pixel/PictureSize.h"
#include "formats/pixel/PixelFormat.h"
#include "formats/png/PngCodec.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureMemory.h"
#include "formats/render/PictureOps.h"
#include "formats/spriteedit/FrameDeflate.h"
#include "formats/spriteedit/ImgRebuild.h"
#include "formats/spriteedit/ImportThreads.h"
#include "formats/spriteedit/IndexSet.h"

namespace {

// Bits of the options.
constexpr uint32_t kKeepRightBottom = 0x1;
constexpr uint32_t kGrowFrame = 0x2;
constexpr uint32_t kCropToAlpha = 0x4;

// A frame's width and height words hold 16 bits.
constexpr uint32_t kMaxSide = 0xFFFF;

// The stored format a selector asks for, given the format of the frame that
// holds the old picture (selector 0 follows that frame).
uint32_t StoredFormat(int32_t selector, uint32_t oldFormat) {
  switch (selector) {
    case 0:
      switch (oldFormat) {
        case kImgA1R5G5B5:
        case kImgDxt1:
          return kImgA1R5G5B5;
        case kImgA4R4G4B4:
        case kImgDxt3:
        case kImgDxt5:
          return kImgA4R4G4B4;
        default:
          return kImgA8R8G8B8;
      }
    case 161:
    case 501:
      return kImgA1R5G5B5;
    case 162:
    case 502:
    case 503:
      return kImgA4R4G4B4;
    default:
      return kImgA8R8G8B8;
  }
}

// The picture of frame `frame`: "<frame>.png" in the folder the path names,
// else the file it names.
std::u16string PicturePath(const std::u16string& given, uint32_t frame) {
  std::u16string path = given;
  ToNativeSeparators(path);
  RemoveBackslash(path);
  std::error_code ignored;
  if (!std::filesystem::is_directory(WideToUtf8(path), ignored)) return path;
  AddBackslash(path);
  return path + UIntToWString(frame) + u".png";
}

// What preparing a picture of width x height holds at once: the decoded
// pixels beside their converted or compressed copy, and the decoder's own.
uint64_t PreparingBytes(uint32_t width, uint32_t height) {
  return uint64_t{width} * height * 4 * 2 + (uint64_t{1} << 20);
}

// Decodes the PNG at path, refusing from its header a picture that no frame
// can hold, before anything is decoded; with memory, the picture takes its
// share (for its whole preparation) first. error tells what is wrong with
// "it".
bool ReadPicture(const std::u16string& path, PictureMemory* memory, PictureShare& share, KaMemStream& pixels,
                 uint32_t& width, uint32_t& height, std::string& error) {
  std::error_code ignored;
  if (!std::filesystem::exists(WideToUtf8(path), ignored)) {
    error = Reason(reasons::kPictureMissing);
    return false;
  }
  KaIFileStream file(path, 0x2001);
  if (!file.Open()) {
    error = ReasonOfTheFile(file.LastError(), path);
    return false;
  }
  uint32_t w = 0, h = 0, bytes = 0;
  if (ReadPngSize(file, w, h) && (w > kMaxSide || h > kMaxSide || !PictureByteCount(w, h, bytes))) {
    error = Reason(reasons::kPictureTooLarge, w, h);
    return false;
  }
  std::string why;
  if (!TakePictureShare(memory, PreparingBytes(w, h), share, why)) {
    error = Reason(reasons::kPictureCannotBeTakenIn, NestedReason{why});
    return false;
  }
  if (!DecodePng(file, pixels, width, height, &why)) {
    error = Reason(reasons::kPictureNotPng, NestedReason{why});
    return false;
  }
  return true;
}

// One picture made ready to be stored as a frame.
struct PreparedPicture {
  bool decoded = false;  // false: the picture could not be read or decoded
  bool ready = false;    // false: error says why, of "it"
  std::string error;
  uint32_t width = 0, height = 0, left = 0, top = 0;
  std::vector<uint8_t> data;  // the zlib-compressed pixels of the stored format
};

// Decodes, crops (when asked), converts and compresses the picture at path,
// within memory when given. Touches nothing but its own objects and the
// thread-safe memory, so pictures are prepared on several threads at once.
PreparedPicture PreparePicture(const std::u16string& path, bool crop, uint32_t stored, PictureMemory* memory) {
  PreparedPicture p;
  PictureShare share;
  KaMemStream pixels;
  if (!ReadPicture(path, memory, share, pixels, p.width, p.height, p.error)) return p;
  p.decoded = true;
  if (crop && !AutoCropImage(pixels, p.width, p.height, p.left, p.top)) {
    p.error = Reason(reasons::kPictureCannotBeCropped);
    return p;
  }
  // A8R8G8B8 frames hold the decoded pixels as they are.
  const uint32_t conversion = stored == kImgA1R5G5B5   ? uint32_t{kPixelA1R5G5B5}
                              : stored == kImgA4R4G4B4 ? uint32_t{kPixelA4R4G4B4}
                                                       : 0;
  if (conversion != 0 && !ConvertFrom32Bit(conversion, pixels)) {
    p.error = Reason(reasons::kOutOfMemory);
    return p;
  }
  if (!DeflateFrame(pixels.Data(), pixels.GetSize(), p.data)) {
    p.error = Reason(reasons::kPictureCannotBeCompressed);
    return p;
  }
  p.ready = true;
  return p;
}

std::atomic<unsigned> gImportThreads{0};

unsigned ImportThreads() {
  const unsigned set = gImportThreads.load();
  if (set != 0) return set;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// One frame to be replaced.
struct Job {
  uint32_t frame;
  std::u16string path;
  const VroImgNode* holder;  // the frame that holds the old picture
  uint32_t stored;
};

}  // namespace

void SetPictureImportThreads(unsigned threads) { gImportThreads.store(threads); }

bool Vro::ModifyTextures(const std::vector<uint32_t>& frames, std::u16string_view name, int32_t format,
                         const std::u16string& picturePath, uint32_t options, VroCallback callback,
                         PictureMemory* memory) {
  if (!SourceReady()) return false;
  if (frames.empty()) return Fail(Reason(reasons::kNoFramesGiven));
  IndexSet listed;
  VroSubFile* entry = EditableFrames(name, frames, listed);
  if (!entry) return false;

  std::vector<Job> jobs;
  for (uint32_t i : listed.InOrder()) {
    VroImgNode* holder = entry->nodes[i].get();
    if (!ResolveLinkFrame(holder)) return Fail(Reason(reasons::kLinksInCircle, Ordinal{i}));
    jobs.push_back({i, PicturePath(picturePath, i), holder, StoredFormat(format, holder->format)});
  }
  const bool crop = (options & kCropToAlpha) != 0;
  const auto prepare = [crop, memory](const Job& job) { return PreparePicture(job.path, crop, job.stored, memory); };

  // Pictures are prepared ahead of the reports on other threads; the reports,
  // questions and answers keep their order, and a picture prepared for a
  // frame that the page keeps or that the edit never reaches is dropped.
  const size_t ahead = ImportThreads() > 1 ? ImportThreads() : 0;
  std::deque<std::future<PreparedPicture>> pending;
  size_t launched = 0;
  bool launching = ahead != 0;
  VroReporter reporter(callback, kVroOpModifyTextures);
  const std::u16string subject(name);
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  // The reports count the list as given, a frame listed twice included.
  const auto total = static_cast<uint32_t>(frames.size());
  for (uint32_t k = 0; k < jobs.size(); ++k) {
    for (; launching && launched < jobs.size() && launched <= k + ahead; ++launched) {
      try {
        pending.push_back(std::async(std::launch::async, prepare, std::cref(jobs[launched])));
      } catch (const std::system_error&) {
        launching = false;  // no thread to be had: the rest is prepared here
      }
    }
    const Job& job = jobs[k];
    int32_t answer = kVroAnswerRetry;
    while (answer == kVroAnswerRetry) answer = reporter.Progress(subject, int32_t(job.frame), job.path, k + 1, total);
    std::optional<std::future<PreparedPicture>> early;
    if (!pending.empty()) {
      early.emplace(std::move(pending.front()));
      pending.pop_front();
    }
    if (answer == kVroAnswerStop) return Fail(Reason(reasons::kReplacementStopped));
    if (answer == 1) continue;  // this frame stays as it is

    PreparedPicture picture = early ? early->get() : prepare(job);
    const auto failure = [&] { return Fail(Reason(reasons::kPictureFailed, job.path, NestedReason{picture.error})); };
    // Only trying again goes on: any other answer (and the preset stop
    // without a callback) ends the edit with nothing written.
    while (!picture.decoded) {
      if (reporter.Ask(VRO_STATUS_QUESTION_1, subject, int32_t(job.frame), job.path, k + 1, total, kVroAnswerStop,
                       picture.error) != kVroAnswerRetry)
        return failure();
      picture = prepare(job);
    }
    if (!picture.ready) return failure();

    const VroImgNode& holder = *job.holder;
    const uint32_t w = picture.width, h = picture.height;
    uint32_t x = static_cast<uint32_t>(holder.coordX) + picture.left;
    uint32_t y = static_cast<uint32_t>(holder.coordY) + picture.top;
    uint32_t frameWidth = holder.frameWidth, frameHeight = holder.frameHeight;
    if (options & kKeepRightBottom) {
      x += holder.width - w;
      y += holder.height - h;
    }
    if (options & kGrowFrame) {
      frameWidth = std::max(frameWidth, w);
      frameHeight = std::max(frameHeight, h);
    }
    ImgNodePlan node;
    node.kind = ImgNodePlan::Kind::kNew;
    node.words = {job.stored, kImgZlib, w, h, static_cast<uint32_t>(picture.data.size()), x, y, frameWidth,
                  frameHeight};
    node.data = std::move(picture.data);
    plan.nodes[job.frame] = std::move(node);
  }
  return RebuildImg(*entry, plan, std::move(callback));
}
