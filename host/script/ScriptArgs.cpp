#include "host/script/ScriptArgs.h"

#include <algorithm>
#include <cmath>

#include "common/path/PathSplit.h"

namespace {

// Whether the 32-bit conversion keeps a text's number whole, as it does for
// the numbers the readers take: one that no 32 bits hold ("4294967296",
// "1e10") would wrap to a small number, often 0, and name the first frame
// or palette instead of none. A text that holds no number converts to 0, as
// the page's own conversion does.
bool TextNumberFits(double number) {
  return std::isnan(number) || (number > -2147483649.0 && number < 4294967296.0);
}

bool Accepts(const ScriptValue& value, unsigned accepted) {
  return ((accepted & kArgInt) != 0 && value.IsInt()) || ((accepted & kArgUInt) != 0 && value.IsUInt()) ||
         ((accepted & kArgText) != 0 && value.IsString() && TextNumberFits(value.ToNumber()));
}

}  // namespace

std::optional<std::u16string> ReadString(const ScriptValue* value) {
  if (value == nullptr || !value->IsString()) return std::nullopt;
  return value->Text();
}

std::optional<std::u16string> ReadAnyText(const ScriptValue* value) {
  if (value == nullptr) return std::nullopt;
  return value->Text();
}

std::optional<std::u16string> ReadPath(const ScriptValue* value) {
  std::optional<std::u16string> path = ReadString(value);
  if (path) ToNativeSeparators(*path);
  return path;
}

std::u16string PageFileSpec(std::u16string_view spec) {
  const size_t bar = std::min(spec.find(u'|'), spec.size());
  std::u16string file(spec.substr(0, bar));
  return ToNativeSeparators(file) + std::u16string(spec.substr(bar));
}

std::optional<int32_t> ReadInt32(const ScriptValue* value, unsigned accepted) {
  if (value == nullptr || !Accepts(*value, accepted)) return std::nullopt;
  return value->ToInt32();
}

std::optional<uint32_t> ReadUInt32(const ScriptValue* value, unsigned accepted) {
  if (value == nullptr || !Accepts(*value, accepted)) return std::nullopt;
  return value->ToUint32();
}

bool ReadBool(const ScriptValue* value) { return value != nullptr && value->ToBoolean(); }

const std::vector<ScriptValue>* ReadArray(const ScriptValue* value) {
  return value != nullptr && value->IsArray() ? &value->Elements() : nullptr;
}

std::optional<PageCallTarget> ReadCallback(const ScriptValue* value) {
  if (value == nullptr) return std::nullopt;
  if (value->IsFunction()) return PageCallTarget(value->FunctionId());
  if (value->IsString()) return PageCallTarget(value->Text());
  return std::nullopt;
}
