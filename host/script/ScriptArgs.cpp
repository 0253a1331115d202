#include "host/script/ScriptArgs.h"

namespace {

bool Accepts(const ScriptValue& value, unsigned accepted) {
  return ((accepted & kArgInt) != 0 && value.IsInt()) || ((accepted & kArgUInt) != 0 && value.IsUInt()) ||
         ((accepted & kArgText) != 0 && value.IsString());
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
