#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "formats/sprite/VroImgNode.h"

// Texts the page is given about entries and frames, the same in the lists
// and in the single answers.

// How the page names a frame's pixel format: its bits per pixel and its
// format name. Format 14 holds palette indices in containers of version 4
// and 6 and A1R5G5B5 pixels in the others; a link (17) and an unknown
// format have neither (both "?", known false).
struct ImgFormatText {
  std::u16string_view bits;
  std::u16string_view name;
  bool known;
};

inline ImgFormatText GetImgFormatText(uint32_t format, uint32_t containerVersion) {
  switch (format) {
    case kImgA1R5G5B5:
      if (containerVersion == 4 || containerVersion == 6) return {u"8", u"PALETTE", true};
      return {u"16", u"A1R5G5B5", true};
    case kImgA4R4G4B4: return {u"16", u"A4R4G4B4", true};
    case kImgA8R8G8B8: return {u"32", u"A8R8G8B8", true};
    case kImgDxt1: return {u"16(LOW)", u"DXT1", true};
    case kImgDxt3: return {u"16(LOW)", u"DXT3", true};
    case kImgDxt5: return {u"16(LOW)", u"DXT5", true};
    default: return {u"?", u"?", false};
  }
}

// The part of an entry's name after its last '.', ASCII letters in lower
// case; empty when the name has no '.'.
inline std::u16string EntryExtension(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  std::u16string extension(name.substr(dot + 1));
  return ToLowerW(extension);
}

// A sprite container version as text: empty for 0 (not a container).
inline std::u16string VersionText(uint32_t version) { return version == 0 ? std::u16string() : UIntToWString(version); }
