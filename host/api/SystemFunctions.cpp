/*
 * Carries the page's system calls: environment flags, file association, hashes of text or of a
 * file, disk information, a token call and clearing the render cache. Both hash calls go through
 * ReadHashKind and HashValue: the caller packs three ways to compute over its input, and HashValue
 * runs only the one that was asked for, so a file is read for the chosen algorithm alone. An
 * argument of the wrong kind or an unknown name answers the empty ScriptValue.
 */
#include "host/api/SystemFunctions.h"

#include <functional>
#include <optional>
#include <string>

#include "common/debug/DebugOutput.h"
#include "common/digest/Checksum.h"
#include "common/digest/Digest.h"
#include "common/digest/HexText.h"
#include "common/path/PathSplit.h"
#include "common/system/SystemInfo.h"
#include "common/text/CodePage.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/TextFormat.h"
#include "host/core/ZANKaCore.h"
#include "host/desktop/DiskVolume.h"
#include "host/desktop/FileAssociation.h"
#include "host/script/ScriptArgs.h"

namespace {

// The numbers under which the function table holds these calls.
enum : int32_t {
  kSystemEnv = 134,
  kFileAssociation = 135,
  kGenerateToken = 136,
  kClearSchemeCaches = 180,
  kHashString = 211,
  kHashFile = 212,
  kGetDiskInfo = 215,
};

enum class HashKind { kCrc32, kAdler32, kSha256 };

// Letter case is ignored, so "sha256" and "Crc32" are both accepted.
std::optional<HashKind> ReadHashKind(std::u16string_view name) {
  if (CompareNoCaseW(name, u"CRC32") == 0) return HashKind::kCrc32;
  if (CompareNoCaseW(name, u"ADLER32") == 0) return HashKind::kAdler32;
  if (CompareNoCaseW(name, u"SHA256") == 0) return HashKind::kSha256;
  return std::nullopt;
}

// The ways to compute each algorithm over one input.
struct HashWays {
  // Each way is called only when its kind is asked for.
  std::function<uint32_t()> crc32;
  std::function<uint32_t()> adler32;
  std::function<std::string()> sha256;  // the raw digest; empty when it failed
};

// The page's value of an algorithm's result: a checksum as a signed 32-bit
// number, a digest as upper-case hexadecimal text.
ScriptValue HashValue(HashKind kind, const HashWays& ways) {
  // The bits are kept, so a checksum of 0xFFFFFFFF reaches the page as -1.
  if (kind == HashKind::kCrc32) return ScriptValue::Int32(static_cast<int32_t>(ways.crc32()));
  if (kind == HashKind::kAdler32) return ScriptValue::Int32(static_cast<int32_t>(ways.adler32()));
  const std::string digest = ways.sha256();
  std::u16string hex;
  // Two hexadecimal digits per byte, so a 32-byte SHA-256 digest gives 64 characters.
  HexEncodeW(reinterpret_cast<const uint8_t*>(digest.data()), static_cast<uint32_t>(digest.size()), hex);
  return ScriptValue::String(std::move(hex));
}

// Only "IsWow64" and "IsUserAdmin" are known, in any letter case; any other name answers the empty
// value.
ScriptValue SystemEnv(ScriptCall& call) {
  const std::optional<std::u16string> name = ReadString(call.Arg(1));
  if (!name) return {};
  if (CompareNoCaseW(*name, u"IsWow64") == 0) return ScriptValue::Bool(IsWow64());
  if (CompareNoCaseW(*name, u"IsUserAdmin") == 0) return ScriptValue::Bool(IsUserAdmin());
  return {};
}

ScriptValue FileAssociation(ScriptCall& call) {
  const std::u16string extension = *ReadAnyText(call.Arg(1));
  const std::u16string command = *ReadAnyText(call.Arg(2));
  std::u16string icon = *ReadAnyText(call.Arg(3));
  // Only the icon path is turned to native separators; the extension and command go to
  // SetFileAssociation as given.
  ToNativeSeparators(icon);
  std::string why;
  const bool done = SetFileAssociation(extension, command, icon, &why);
  // A failure is logged with SetFileAssociation's reason and answered as false.
  if (!done) DebugPrintW("[INFO]File association of \"{}\" failed: {}\n", extension, why);
  return ScriptValue::Bool(done);
}

ScriptValue HashString(ScriptCall& call) {
  const std::optional<std::u16string> text = ReadString(call.Arg(1));
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  if (!text || !name) return {};
  const std::optional<HashKind> kind = ReadHashKind(*name);
  if (!kind) return {};
  // The bytes the pages hash are those of the legacy code page; a text it
  // cannot hold has no such bytes.
  const std::optional<std::string> bytes = ToAnsiString(*text);
  if (!bytes) return {};
  // data and size point into bytes, which lives until HashValue has returned and the lambdas that
  // use them have run.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  const auto size = static_cast<uint32_t>(bytes->size());
  return HashValue(*kind, {[&] { return BufferCrc32(data, size); }, [&] { return BufferAdler32(data, size); },
                           [&] {
                             std::string digest;
                             BufferSha256(data, size, digest);
                             return digest;
                           }});
}

ScriptValue HashFile(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  if (!path || !name) return {};
  const std::optional<HashKind> kind = ReadHashKind(*name);
  if (!kind) return {};
  // Each way reads the file at path on its own, and only the chosen one runs.
  return HashValue(*kind, {[&] { return FileCrc32(*path); }, [&] { return FileAdler32(*path); },
                           [&] {
                             std::string digest;
                             FileSha256(*path, digest);
                             return digest;
                           }});
}

// The keys are matched without regard to case: "SPACE" answers the text
// free-to-caller/total/total-free, for example "100/500/120", and "DRIVETYPE" answers
// GetDriveType's number.
ScriptValue DiskInfo(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  const std::optional<std::u16string> key = ReadString(call.Arg(2));
  if (!path || !key) return {};
  if (CompareNoCaseW(*key, u"FILESYSTEM") == 0) {
    std::optional<std::u16string> name = GetFileSystemName(*path);
    // A name that cannot be found answers undefined.
    return name ? ScriptValue::String(std::move(*name)) : ScriptValue::Undefined();
  }
  if (CompareNoCaseW(*key, u"SPACE") == 0) {
    const std::optional<DiskSpace> space = GetDiskSpace(*path);
    if (!space) return {};
    return ScriptValue::String(MakeFormatStringW("{}/{}/{}", space->freeToCaller, space->total, space->totalFree));
  }
  if (CompareNoCaseW(*key, u"DRIVETYPE") == 0) return ScriptValue::Int32(GetDriveType(*path));
  return {};
}

}  // namespace

void RegisterSystemFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kSystemEnv, SystemEnv);
  table.SetImmediate(kFileAssociation, FileAssociation);
  // Answers empty text whenever the first argument is text, and undefined otherwise.
  table.SetImmediate(kGenerateToken, [](ScriptCall& call) {
    return ReadString(call.Arg(1)) ? ScriptValue::String(u"") : ScriptValue::Undefined();
  });
  table.SetImmediate(kClearSchemeCaches, [](ScriptCall& call) {
    call.core().renderCache().Purge(0);
    return ScriptValue::Undefined();
  });
  table.SetImmediate(kHashString, HashString);
  table.SetImmediate(kHashFile, HashFile);
  table.SetImmediate(kGetDiskInfo, DiskInfo);
}
