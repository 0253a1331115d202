#pragma once

#include <cstdint>

#include "common/stream/KaIStream.h"
#include "common/stream/KaMemStream.h"
#include "formats/render/PictureBuffer.h"

// Small operations on 32-bit pictures (B, G, R, A bytes per pixel, rows
// packed) shared by rendering and the sprite editors. Every rectangle is
// checked in 64 bits against the pictures it touches: a rectangle that does
// not fit is refused, never read or written past a buffer.

// Makes dst a width x height picture (position 0) copied from the rectangle
// at (left, top) of the source, whose rows are srcWidth pixels long and which
// has as many rows as its whole size holds. False, with dst unchanged, when
// the rectangle reaches outside the source, is larger than kMaxPictureBytes
// or dst cannot be written. An empty rectangle gives an empty dst.
bool CropImage(KaMemStream& src, uint32_t srcWidth, KaIStream& dst, uint32_t left, uint32_t top, uint32_t width,
               uint32_t height);

// Turns the width x height picture in `pixels` a quarter turn counter-clockwise
// in place: the result is height pixels wide and width pixels tall, its pixel
// (row k, column y) being the source's (row y, column width - 1 - k). The
// caller swaps its width and height. False, with the pixels unchanged, when
// they hold fewer than width x height pixels.
bool RotateImage90(KaMemStream& pixels, uint32_t width, uint32_t height);

// Copies copyHeight rows of copyWidth pixels from the top-left corner of the
// source picture (srcWidth x srcHeight) to (x, y) of the destination picture
// (dstWidth x dstHeight). False, with nothing copied, when either stream
// holds fewer pixels than its picture or the block does not fit inside both
// pictures.
bool BlitImage(KaMemStream& dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t x, uint32_t y, KaMemStream& src,
               uint32_t srcWidth, uint32_t srcHeight, uint32_t copyWidth, uint32_t copyHeight);

// Trims the picture to the bounding box of its pixels whose alpha is not 0:
// the box is moved to the start of the same buffer, the buffer cut to it, and
// width, height, left and top become the box's size and position. A picture
// without such a pixel (or without pixels) becomes one transparent black
// pixel at (0, 0). A box equal to the picture changes nothing (left = top = 0).
// Afterwards `pixels` holds exactly width x height pixels. False, with
// nothing changed, when the pixels hold fewer than width x height pixels.
bool AutoCropImage(KaMemStream& pixels, uint32_t& width, uint32_t& height, uint32_t& left, uint32_t& top);

// Puts the picture on a transparent canvas of canvasWidth x canvasHeight at
// (x, y); the canvas becomes the picture. False, with the picture unchanged,
// when the canvas is larger than kMaxPictureBytes or the picture does not fit
// on it at that place.
bool PlaceOnCanvas(PictureBuffer& picture, uint64_t canvasWidth, uint64_t canvasHeight, uint64_t x, uint64_t y);
