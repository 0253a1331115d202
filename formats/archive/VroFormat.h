#pragma once

#include <cstdint>
#include <string_view>

// The fixed values of the archive format: magic, record sizes, limits and the
// key of encoded entry names (those of sprite containers: ImgFormat.h).
// Everything that reads or writes archives takes them from here.

// The magic views an array of its own rather than a string literal: a literal
// may be a different object in each translation unit, so a view of one could
// begin in one copy and end in another where both ends are used.
inline constexpr char kVroMagicBytes[] = "TessilPack_Bill";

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
