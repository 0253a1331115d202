#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "common/stream/KaIStream.h"
#include "formats/gif/GifLzw.h"

// The logical screen of a GIF that shows frames at their positions: the
// smallest x and the smallest y of the frames become 0, and the screen
// reaches to the right and bottom edges of the frames furthest out.
class GifScreen {
 public:
  // Takes in a frame of width x height at (x, y).
  void Include(int64_t x, int64_t y, uint64_t width, uint64_t height);
  // Whether a frame was taken in and the screen is at most 65535 x 65535.
  bool Fits() const;
  uint32_t Width() const { return static_cast<uint32_t>(right_ - left_); }
  uint32_t Height() const { return static_cast<uint32_t>(bottom_ - top_); }
  // Where a frame taken in at (x, y) lies on the screen.
  uint32_t Left(int64_t x) const { return static_cast<uint32_t>(x - left_); }
  uint32_t Top(int64_t y) const { return static_cast<uint32_t>(y - top_); }

 private:
  int64_t left_ = std::numeric_limits<int64_t>::max();
  int64_t top_ = std::numeric_limits<int64_t>::max();
  int64_t right_ = std::numeric_limits<int64_t>::min();
  int64_t bottom_ = std::numeric_limits<int64_t>::min();
};

// Writes animated (or single-frame) GIF89a files from 32-bit pictures, a
// frame at a time.
//
// The logical screen is known from the start (GifScreen). Each frame added
// is placed on it, quantised to at most 256 colours and compressed at once,
// and written as soon as a frame that looks otherwise follows it (until
// then its delay may still grow). So the encoder holds the compressed data
// of one frame, never a picture: memory does not grow with the number of
// frames. Every frame covers the whole screen and is restored to the
// background when its time is over; every frame after the first carries its
// own palette as a local colour table; a file of more than one frame loops
// endlessly.
//
// Nothing is written before the first frame is complete; a write that fails
// makes every later call fail.
class GifEncoder {
 public:
  // The file goes to out from its position. A screen of 0 or more than 65535
  // pixels either way takes no frame.
  GifEncoder(KaIStream& out, uint32_t screenWidth, uint32_t screenHeight);

  // Adds a picture (width x height pixels, B, G, R, A) shown at (x, y) of the
  // screen for delayMs milliseconds (in steps of 10 ms, at most 655350 ms).
  // background is 0xAARRGGBB: its colour fills the screen around the picture
  // and lies under partly transparent pixels; alpha 0 makes the frame's fully
  // transparent pixels transparent in the file.
  // A frame that looks exactly as the one before it (the same palette and
  // the same index of every pixel of the screen) extends that frame's delay
  // instead, saturating at the largest delay a file can hold.
  // Returns 0 added or merged; -1 no pixels or a zero width or height; -2 a
  // picture that does not lie within the screen, or no memory; -3 a write
  // failed.
  int AddFrame(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t background, uint32_t delayMs,
               uint32_t x, uint32_t y);
  // Shows the last frame added for delayMs longer, as adding a frame that
  // looks the same would. -1 without frames.
  int Repeat(uint32_t delayMs);
  // Writes the frame still held and the trailer. 0; -1 without frames; -3
  // a write failed.
  int Finish();

  // The bytes of the frame held until the next one is added.
  uint64_t HeldBytes() const;
  // The most that AddFrame holds, on a screen of this size, beside the
  // picture it is given and the frame held from before.
  static uint64_t FrameBytes(uint32_t screenWidth, uint32_t screenHeight);

 private:
  // One quantised and compressed frame.
  struct Frame {
    std::vector<uint8_t> palette;  // paletteCount x R, G, B
    uint32_t paletteCount = 0;
    bool transparent = false;
    uint8_t transparentIndex = 0;
    uint16_t delay = 0;  // hundredths of a second
    GifImageData image;
    bool LooksAs(const Frame& other) const;
  };

  bool WriteHeld(bool loops);

  KaIStream& out_;
  uint32_t screenWidth_;
  uint32_t screenHeight_;
  std::optional<Frame> held_;
  bool started_ = false;  // the header is written
  bool failed_ = false;
};
