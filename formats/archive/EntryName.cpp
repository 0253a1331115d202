#include "formats/archive/EntryName.h"

#include <cstring>

#include "common/text/CodePage.h"
#include "formats/reason/FormatReasons.h"

namespace {

void ApplyKey(VroNameField& field) {
  for (size_t i = 0; i < field.size(); ++i) field[i] ^= static_cast<uint8_t>(kVroNameKey[i]);
}

bool HasTagEnding(const VroNameField& field) { return field[254] == '/' && field[255] == '/'; }

}  // namespace

bool HasEncodedNameMarker(const VroNameField& field) {
  return (field[254] == 'F' && field[255] == 0) || HasTagEnding(field);
}

std::string_view EntryNameBytes(const VroNameField& field, VroNameField& buffer) {
  const auto view = [](const VroNameField& bytes, size_t length) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), length);
  };
  if (!HasEncodedNameMarker(field)) {
    const void* nul = std::memchr(field.data(), 0, field.size());
    return view(field, nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field.data()) : field.size());
  }
  // Decoded eight bytes at a time, up to the word that holds the NUL.
  constexpr uint64_t kLow = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  for (size_t at = 0; at < field.size(); at += sizeof(uint64_t)) {
    uint64_t word;
    uint64_t key;
    std::memcpy(&word, field.data() + at, sizeof word);
    std::memcpy(&key, kVroNameKey + at, sizeof key);
    word ^= key;
    std::memcpy(buffer.data() + at, &word, sizeof word);
    if ((word - kLow) & ~word & kHigh) {  // some byte of the word is 0
      while (buffer[at] != 0) ++at;
      return view(buffer, at);
    }
  }
  return view(buffer, buffer.size());
}

std::string EntryNameBytes(const VroNameField& field) {
  VroNameField buffer;
  return std::string(EntryNameBytes(field, buffer));
}

uint32_t EntryPasswordTag(const VroNameField& field) {
  if (!HasTagEnding(field)) return 0;
  const uint8_t* p = field.data() + kVroPasswordTagOffset;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool EncodeEntryName(std::u16string_view name, VroNameForm form, VroNameField& field, std::string* why) {
  const auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (name.find(u'\0') != std::u16string_view::npos) return refuse(Reason(reasons::kEntryNameHoldsNul));
  std::string bytes;
  if (!WideToAnsi(bytes, name, why)) return false;
  if (bytes.size() > kVroMaxNameBytes) return refuse(Reason(reasons::kEntryNameTooLong, kVroMaxNameBytes));
  field.fill(0);
  std::memcpy(field.data(), bytes.data(), bytes.size());
  if (form == VroNameForm::kEncoded) ApplyKey(field);
  return true;
}

bool SetEntryPasswordTag(VroNameField& field, uint32_t value) {
  if (!HasEncodedNameMarker(field)) return false;
  if (EntryNameBytes(field).size() >= kVroTaggedNameBytes) return false;
  uint8_t* p = field.data() + kVroPasswordTagOffset;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  field[254] = '/';
  field[255] = '/';
  return true;
}

void SanitizeEntryName(std::u16string& name) {
  // Eight units at a time in the compiler's vector type (SSE2 on x86-64), the
  // rest one by one: an index holds thousands of names, and a test a unit
  // costs more than the rest of reading a name.
  using Units = int16_t __attribute__((vector_size(16)));
  constexpr size_t kLanes = sizeof(Units) / sizeof(char16_t);
  // In the lanes' type, which is what clang takes beside a vector.
  constexpr int16_t kPipe = u'|', kColon = u':', kQuestion = u'?', kComma = u',', kSemicolon = u';';
  constexpr int16_t kUnderscore = u'_';
  const auto replaced = [](auto units) {
    return (units == kPipe) | (units == kColon) | (units == kQuestion) | (units == kComma) | (units == kSemicolon);
  };
  size_t i = 0;
  for (; i + kLanes <= name.size(); i += kLanes) {
    Units v;
    std::memcpy(&v, name.data() + i, sizeof v);
    const Units hit = replaced(v);
    v = (v & ~hit) | (hit & kUnderscore);
    std::memcpy(name.data() + i, &v, sizeof v);
  }
  for (; i < name.size(); ++i) {
    if (replaced(name[i])) name[i] = u'_';
  }
}

std::u16string_view EntryBaseName(std::u16string_view fullPath) {
  size_t cut = fullPath.rfind(u'\\');
  if (cut == std::u16string_view::npos) cut = fullPath.rfind(u'/');
  return cut == std::u16string_view::npos ? fullPath : fullPath.substr(cut + 1);
}
