// Frame pictures replaced by PNG pictures from disk.
#include <filesystem>
#include <limits>

#include "common/path/PathSplit.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/pixel/PictureSize.h"
#include "formats/pixel/PixelFormat.h"
#include "formats/png/PngCodec.h"
#include "formats/render/PictureOps.h"
#include "formats/spriteedit/IndexSet.h"
#include "formats/spriteedit/ImgRebuild.h"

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

// Decodes the PNG at path, refusing from its header a picture that no frame
// can hold, before anything is decoded.
bool ReadPicture(const std::u16string& path, KaMemStream& pixels, uint32_t& width, uint32_t& height,
                 std::string& error) {
  KaIFileStream file(path, 0x2001);
  if (!file.Open()) {
    error = "the picture " + WideToUtf8(path) + " cannot be opened: " + file.LastError();
    return false;
  }
  uint32_t w = 0, h = 0, bytes = 0;
  if (ReadPngSize(file, w, h) && (w > kMaxSide || h > kMaxSide || !PictureByteCount(w, h, bytes))) {
    error = "the picture " + WideToUtf8(path) + " is " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels, larger than a frame can be";
    return false;
  }
  std::string why;
  if (!DecodePng(file, pixels, width, height, &why)) {
    error = "the picture " + WideToUtf8(path) + " cannot be decoded: " + why;
    return false;
  }
  return true;
}

}  // namespace

bool Vro::ModifyTextures(const std::vector<uint32_t>& frames, std::u16string_view name, int32_t format,
                         const std::u16string& picturePath, uint32_t options, VroCallback callback) {
  if (!SourceReady()) return false;
  if (frames.empty()) return Fail("no frames given");
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  IndexSet listed;
  std::string why;
  if (!listed.Assign(frames, static_cast<uint32_t>(entry->nodes.size()), "frame", why)) return Fail(why);

  VroReporter reporter(callback, kVroOpModifyTextures);
  const std::u16string subject(name);
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  uint32_t done = 0;
  for (uint32_t i : listed.InOrder()) {
    ++done;
    const std::u16string path = PicturePath(picturePath, i);
    int32_t answer = kVroAnswerRetry;
    while (answer == kVroAnswerRetry) answer = reporter.Progress(subject, int32_t(i), path, done, listed.size());
    if (answer == kVroAnswerStop) return Fail("the replacement of the frames was stopped");
    if (answer == 1) continue;  // this frame stays as it is

    KaMemStream pixels;
    uint32_t w = 0, h = 0;
    while (!ReadPicture(path, pixels, w, h, why)) {
      if (!reporter.HasCallback() ||
          reporter.Ask(VRO_STATUS_QUESTION_1, subject, int32_t(i), path, done, listed.size()) != kVroAnswerRetry)
        return Fail(why);
    }
    uint32_t left = 0, top = 0;
    if ((options & kCropToAlpha) && !AutoCropImage(pixels, w, h, left, top))
      return Fail("the picture " + WideToUtf8(path) + " cannot be cropped");

    VroImgNode* holder = entry->nodes[i].get();
    if (!ResolveLinkFrame(holder)) return Fail("frame " + std::to_string(i) + " links in a circle");
    const uint32_t stored = StoredFormat(format, holder->format);
    // A8R8G8B8 frames hold the decoded pixels as they are.
    const uint32_t conversion = stored == kImgA1R5G5B5 ? uint32_t{kPixelA1R5G5B5}
                                : stored == kImgA4R4G4B4 ? uint32_t{kPixelA4R4G4B4}
                                                         : 0;
    if (conversion != 0 && !ConvertFrom32Bit(conversion, pixels)) return Fail("out of memory");
    if (!pixels.Compress()) return Fail("the picture " + WideToUtf8(path) + " cannot be compressed");

    ImgNodePlan node;
    node.kind = ImgNodePlan::Kind::kNew;
    uint32_t x = static_cast<uint32_t>(holder->coordX) + left;
    uint32_t y = static_cast<uint32_t>(holder->coordY) + top;
    uint32_t frameWidth = holder->frameWidth, frameHeight = holder->frameHeight;
    if (options & kKeepRightBottom) {
      x += holder->width - w;
      y += holder->height - h;
    }
    if (options & kGrowFrame) {
      frameWidth = std::max(frameWidth, w);
      frameHeight = std::max(frameHeight, h);
    }
    node.words = {stored, kImgZlib, w, h, pixels.GetSize(), x, y, frameWidth, frameHeight};
    node.data.assign(pixels.Data(), pixels.Data() + pixels.GetSize());
    plan.nodes[i] = std::move(node);
  }
  return RebuildImg(*entry, plan, std::move(callback));
}
