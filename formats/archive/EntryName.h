#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/archive/VroFormat.h"

// The 256-byte name field of an archive's index record.
//
// A plain field holds the name's bytes (legacy code page) and a NUL. An
// encoded field is the plain field XOR-ed with kVroNameKey; it ends in 'F',
// NUL, or in "//" when bytes 250-253 carry a password tag, stored without the
// key. A field with neither ending is read as plain.
using VroNameField = std::array<uint8_t, kVroNameFieldSize>;

enum class VroNameForm { kPlain, kEncoded };

// The longest name, in bytes of the code page, that a field holds such that
// it reads back the same in both forms.
inline constexpr uint32_t kVroMaxNameBytes = 254;
// A name that carries a password tag must end before the tag's bytes.
inline constexpr uint32_t kVroTaggedNameBytes = 250;
inline constexpr uint32_t kVroPasswordTagOffset = 250;

// True when the field ends in 'F', NUL or in "//".
bool HasEncodedNameMarker(const VroNameField& field);

// The name's bytes: the field (decoded with the key when it carries the
// marker) up to its first NUL, at most 256 bytes.
std::string EntryNameBytes(const VroNameField& field);
// The same without a copy: a view of field, or of buffer when the name had to
// be decoded there; valid while both live.
std::string_view EntryNameBytes(const VroNameField& field, VroNameField& buffer);

// The password tag of a field ending in "//" (0 = none); 0 for other fields.
uint32_t EntryPasswordTag(const VroNameField& field);

// Builds the field of a name: the name in the legacy code page, zero-filled,
// XOR-ed with the key in the encoded form. Fails, leaving field unchanged and
// the reason in why, when the name holds a NUL, holds a character the code
// page cannot hold, or is longer than kVroMaxNameBytes bytes there.
bool EncodeEntryName(std::u16string_view name, VroNameForm form, VroNameField& field,
                     std::string* why = nullptr);

// Stores a password tag in an encoded field: bytes 250-253 = value, the
// ending becomes "//". Refused (false, field unchanged) for a plain field and
// for a field whose name reaches byte 250, which the tag would overwrite.
bool SetEntryPasswordTag(VroNameField& field, uint32_t value);

// Replaces each of | : ? , ; by '_' in place. Index names are kept in this
// form, so lookups by name use it too.
void SanitizeEntryName(std::u16string& name);

// The part of a path after its last '\', else after its last '/', else all.
std::u16string_view EntryBaseName(std::u16string_view fullPath);
