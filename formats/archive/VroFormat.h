#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The fixed values of the archive and sprite container formats: magics, record
// sizes, limits and the key of encoded entry names. Everything that reads or
// writes these files takes them from here.

// The magics view arrays of their own rather than string literals: a literal
// may be a different object in each translation unit, so a view of one could
// begin in one copy and end in another where both ends are used.
inline constexpr char kVroMagicBytes[] = "TessilPack_Bill";
inline constexpr char kImgMagicFormABytes[] = "Tessil Img File";
inline constexpr char kImgMagicFormBBytes[] = "Tessil Image File";

// Archive ("vro"): a 20-byte header (magic, entry count), 264-byte index records.
inline constexpr std::string_view kVroMagic{kVroMagicBytes, 16};
inline constexpr uint32_t kVroHeaderSize = 20;
inline constexpr uint32_t kVroRecordSize = 264;
inline constexpr uint32_t kVroNameFieldSize = 256;
// An archive holds fewer entries than this.
inline constexpr uint32_t kVroEntryLimit = 5000;
// SHA-256 of the header and index, cut to a multiple of 17 bytes.
inline constexpr uint32_t kVroIndexDigestSize = 32;
inline constexpr uint32_t kVroIndexDigestBlock = 17;

// Sprite containers: form A carries a 16-byte magic and the node table's size,
// form B an 18-byte magic; both headers are 32 bytes with the version at 24.
inline constexpr std::string_view kImgMagicFormA{kImgMagicFormABytes, 16};
inline constexpr std::string_view kImgMagicFormB{kImgMagicFormBBytes, 18};
inline constexpr uint32_t kImgHeaderSize = 32;
inline constexpr uint32_t kImgVersionOffset = 24;
inline constexpr uint32_t kImgMaxColours = 256;
inline constexpr uint32_t kImgMaxPalettes = 256;

enum class ImgHeaderForm { kNone, kFormA, kFormB };

// Which sprite magic the first `available` bytes at head begin with.
inline ImgHeaderForm MatchImgMagic(const uint8_t* head, size_t available) {
  const auto starts = [&](std::string_view magic) {
    return available >= magic.size() && std::string_view(reinterpret_cast<const char*>(head), magic.size()) == magic;
  };
  if (starts(kImgMagicFormB)) return ImgHeaderForm::kFormB;
  if (starts(kImgMagicFormA)) return ImgHeaderForm::kFormA;
  return ImgHeaderForm::kNone;
}

// First words of the other entry contents the archive recognises.
inline constexpr uint32_t kRiffMagic = 0x46464952;    // "RIFF"
inline constexpr uint32_t kOggMagic = 0x5367674F;     // "OggS"
inline constexpr uint32_t kPackedMagic = 0x0001B111;  // packed file

// The key of encoded entry names: 254 printable characters, 'F' and NUL. A
// name field encoded with it ends in 'F', NUL whenever the name is shorter
// than 254 bytes, which is how the reader recognises encoded names. Changing a
// single byte makes every archive written so far unreadable.
inline constexpr char kVroNameKey[] =
    "8.l;woFSbi^t43VJ:MR9V@|Sq!UY#xWaiWg.9gONTyHy|,V+_%mmh.v22'/ZKGGp"
    "2{cZy&Q9@'/BTJqk|jBm.gI/{cBuQC;{V%}+VH2XZB3n.;&hLxQa~#MJu:.alu0U"
    "T'*IwK]]c)!eK'RgeK#e$jUbuLt%^/EjuIeHhZbHmVNQa6a1P}',}mc+onbx,aER"
    "n>*O&qlks)'6fa&v~z`!b6ei5r,&4/91$r7M^M85{>xZ9`f/-'ak}55F^$rZRQ"
    "F";
static_assert(sizeof(kVroNameKey) == kVroNameFieldSize, "the key covers the whole name field");
static_assert(kVroNameKey[254] == 'F' && kVroNameKey[255] == '\0');

// Content types answered by Vro::GetSubFileFormat.
enum VroContentType : uint32_t {
  kContentUnknown = 0,
  kContentImg = 1,     // sprite container
  kContentRiff = 2,    // sound
  kContentOgg = 3,     // sound
  kContentVro = 4,     // nested archive
  kContentPacked = 5,  // packed file
};
