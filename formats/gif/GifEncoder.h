#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/stream/KaIStream.h"

// Writes animated (or single-frame) GIF89a files from 32-bit pictures.
//
// Frames are collected with AddFrame, placed on one logical screen and
// quantised to at most 256 colours each by EncodeFrames, and written by
// WriteFile (or Write). Every frame after the first carries its own palette
// as a local colour table; a file of more than one frame loops endlessly.
class GifEncoder {
 public:
  // One collected frame.
  struct Frame {
    std::vector<uint8_t> pixels;  // width x height pixels, B, G, R, A
    uint32_t background = 0;      // 0x00RRGGBB
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint16_t delay = 0;  // hundredths of a second
    bool transparentBackground = false;  // the background was given with alpha 0
    // Set by EncodeFrames: the frame's transparent pixels show transparentIndex.
    bool transparent = false;
    uint8_t transparentIndex = 0;
    std::vector<uint8_t> palette;  // paletteCount x R, G, B
    uint32_t paletteCount = 0;
    std::vector<uint8_t> imageData;  // code size byte, sub-blocks, terminator
  };

  // Adds a copy of a picture (width x height pixels, B, G, R, A) shown at
  // (x, y) for delayMs milliseconds (in steps of 10 ms, at most 655350 ms).
  // background is 0xAARRGGBB: its colour fills the screen around the frame
  // and lies under partly transparent pixels; alpha 0 makes the frame's fully
  // transparent pixels transparent in the file.
  // A picture identical to the previous one (same pixels, size, position and
  // background) extends the previous frame's delay instead, saturating at
  // the largest delay a file can hold.
  // Returns 0 added or merged; -1 no pixels or a zero width or height; -2 a
  // width or height above 65535, a position outside -32768..32767, or no
  // memory for the copy.
  int AddFrame(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t background, uint32_t delayMs,
               int32_t x, int32_t y);

  // Places the frames on the screen (the smallest x and y become 0) and
  // quantises and compresses each. Returns 0; -1 without frames; -2 when the
  // screen would be wider or taller than 65535 or memory runs out (the frames
  // after the failing one are left as they were).
  int EncodeFrames();

  // Writes the encoded frames to the stream at its position. Returns 0; -1
  // without frames (or before EncodeFrames); -2 when a write fails.
  int Write(KaIStream& out) const;

  // Writes the file safely (ReplaceFileSafely.h: a temporary file beside
  // path takes its place only when complete and synced), so a failure never
  // leaves a partial file and never harms an existing one. The parent folder
  // is created when missing. Returns 0 written; -1 without frames (or before
  // EncodeFrames); -2 for an empty path or a file that cannot be written.
  int WriteFile(const std::u16string& path) const;

  const std::vector<Frame>& Frames() const { return frames_; }
  uint32_t ScreenWidth() const { return screenWidth_; }
  uint32_t ScreenHeight() const { return screenHeight_; }

 private:
  std::vector<Frame> frames_;
  uint32_t screenWidth_ = 0;
  uint32_t screenHeight_ = 0;
  bool encoded_ = false;
};
