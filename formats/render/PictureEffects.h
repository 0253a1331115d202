#pragma once

#include <cstdint>

#include "common/stream/KaIStream.h"

// Picture effects of rendering, in place on width x height 32-bit pixels
// (B, G, R, A bytes). Both compute in single precision exactly as stated, so
// results are the same on every machine. False, with nothing changed, when
// the stream does not open or holds fewer than width x height pixels.

// Turns a glow drawn on black into a transparent layer: with the colour
// premultiplied by alpha (B1 = trunc(B x A / 255) and so on), the new alpha S
// is the screen combination of B1, G1 and R1 (integer steps: t = (255 - B1) x
// (255 - G1) / 255, S = 255 - t x (255 - R1) / 255), and each colour becomes
// trunc(X1 / (S / 255)). A pixel whose S is 0 becomes 0x00000000.
bool ApplyGlowLayer(KaIStream& pixels, uint32_t width, uint32_t height);

// Multiplies each colour channel by the matching byte of `color`
// (0xAARRGGBB; its alpha byte is not used), in premultiplied form:
// X1 = trunc(X x a), X2 = X1 x cX / 255, X = trunc(X2 / a) with a = A / 255.
// Alpha is kept; a pixel with alpha 0 gets colour 0.
bool ApplyColorMultiply(KaIStream& pixels, uint32_t width, uint32_t height, uint32_t color);
