// The page calls native functions with any name and any values. The input is
// either a call in the bridge's JSON form (first byte even) or a call built
// from the bytes: a function of the table with its name's letters changed in
// case or mangled, and arguments of every kind. Every call must be answered
// or refused without crashing, and values must survive their JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptDispatcher.h"
#include "host/script/ScriptJson.h"

namespace {

// A page that answers at once and counts nothing.
class InstantPage final : public PagePort {
 public:
  // Every call is answered at once, inside PostCall and with the integer 1, so a call that waits
  // on the page's answer never blocks the fuzzer.
  void PostCall(const PageCallTarget&, std::vector<ScriptValue>, Answered answered) override {
    answered({PageAnswer::Integer, 1});
  }
  void ReleaseFunction(uint64_t) override {}
  void PostTaskbarProgress(bool, int32_t) override {}
};

// The program's table, with one immediate function that reads its arguments
// with every reader, and one worker that reports once.
ScriptFunctionTable FuzzTable() {
  ScriptFunctionTable table = MakeScriptFunctionTable();
  // Function 1011 passes each argument, from 1 up to Count(), through every reader, so that any
  // kind of value reaches each of them; the sum only gives the reads a result.
  table.SetImmediate(1011, [](ScriptCall& call) {
    uint32_t sum = 0;
    for (size_t i = 1; i <= call.Count(); ++i) {
      const ScriptValue* value = call.Arg(i);
      sum += static_cast<uint32_t>(ReadString(value).value_or(u"").size() + ReadAnyText(value)->size());
      sum += static_cast<uint32_t>(ReadInt32(value, kArgInt | kArgUInt | kArgText).value_or(0));
      sum += ReadUInt32(value, kArgUInt | kArgText).value_or(0);
      sum += ReadBool(value) ? 1 : 0;
      if (const auto* elements = ReadArray(value)) sum += static_cast<uint32_t>(elements->size());
      sum += ReadCallback(value) ? 1 : 0;
    }
    return ScriptValue::UInt32(sum);
  });
  // Worker 1102 answers false at once when its first argument is not text; otherwise it returns a
  // job that sends one report (1 of 2 done) and returns that record's answer.
  table.SetWorker(1102, [](ScriptCall& call) -> std::variant<ScriptValue, WorkerJob> {
    if (!ReadString(call.Arg(1))) return ScriptValue::Bool(false);
    return WorkerJob([](ReportChannel& channel) {
      VRO_CALLBACK_PARAM record;
      record.done = 1;
      record.total = 2;
      channel.Report(record);
      return record.answer;
    });
  });
  return table;
}

// One instance lives for the whole process (see the static pointer below), so the core, page and
// dispatcher persist across inputs; dispatcher is declared last because it is built from core and
// page.
struct Fuzzer {
  ZANKaCore core{[] {
    ZANKaCoreSettings settings;
    settings.programFolder = u"/nonexistent/";
    return settings;
  }()};
  InstantPage page;
  ScriptDispatcher dispatcher{core, page, FuzzTable()};
};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  // Four bytes form one 32-bit value; past the end of the input each missing byte counts as 0.
  uint32_t Word() { return Next() | Next() << 8 | Next() << 16 | static_cast<uint32_t>(Next()) << 24; }
  std::u16string Text() {
    std::u16string text;
    // The length is 0 to 11, and building stops early when the input runs out; each character
    // takes two bytes, and when one of them is a multiple of 4 the character falls in 0xD800 to
    // 0xD8FF, a lone surrogate, for the readers and the JSON form.
    for (size_t n = Next() % 12; n > 0 && !Empty(); --n) text += static_cast<char16_t>(Next() | (Next() % 4 == 0 ? 0xD800 : 0));
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One byte picks among nine kinds. Arrays hold at most 3 elements and nest only while depth is
// below 4, so a value's size stays bounded.
ScriptValue MakeValue(Bytes& bytes, int depth) {
  switch (bytes.Next() % 9) {
    case 0: return ScriptValue::Int32(static_cast<int32_t>(bytes.Word()));
    // The top bit is set so that the value never fits an int32; a word of 5 gives 0x80000005.
    case 1: return ScriptValue::UInt32(bytes.Word() | 0x80000000u);
    case 2: return ScriptValue::String(bytes.Text());
    case 3: return ScriptValue::Bool(bytes.Next() & 1);
    case 4: {
      std::vector<ScriptValue> elements;
      for (size_t n = depth < 4 ? bytes.Next() % 4 : 0; n > 0; --n) elements.push_back(MakeValue(bytes, depth + 1));
      return ScriptValue::Array(std::move(elements));
    }
    case 5: return ScriptValue::Function(bytes.Word(), bytes.Text());
    case 6: {
      // Negative zero, a value far out of 32-bit range and 2^32 exercise the number conversions at
      // their edges.
      const double numbers[] = {0.5, -0.0, 1e300, -3.25, 4294967296.0};
      return ScriptValue::Other(ScriptOtherClass::Number, bytes.Text(), numbers[bytes.Next() % 5]);
    }
    case 7: return ScriptValue::Other(static_cast<ScriptOtherClass>(bytes.Next() % 5), bytes.Text(), 0);
    default: return ScriptValue();
  }
}

// A value must turn into JSON and back into an equal value; std::abort makes the fuzzer keep the
// input.
void CheckJsonTrip(const ScriptValue& value) {
  const std::optional<ScriptValue> back = ScriptValueFromJson(ScriptValueToJson(value));
  if (!back || !(*back == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fuzzer* fuzzer = new Fuzzer;
  if (size == 0) return 0;
  // With an even first byte the rest is JSON, tried both as a lone value (its round trip checked)
  // and as a call request, whose result is turned into JSON only so that the conversion runs.
  if (data[0] % 2 == 0) {
    const std::string_view json(reinterpret_cast<const char*>(data + 1), size - 1);
    if (std::optional<ScriptValue> value = ScriptValueFromJson(json)) CheckJsonTrip(*value);
    if (std::optional<ScriptCallRequest> call = ScriptCallFromJson(json)) {
      const ScriptCallResult result = fuzzer->dispatcher.Call(call->name, std::move(call->args));
      ScriptCallResultToJson(result);
    }
    return 0;
  }
  Bytes bytes(data + 1, size - 1);
  // The name starts as a real table entry, and then up to 3 edits follow: flip bit 0x20 (turning
  // "version" into "Version" at 0), insert a character, or erase one. At position name.size() only
  // an insert has any effect, and there it appends.
  std::u16string name(kScriptFunctions[bytes.Next() % kScriptFunctions.size()].name);
  for (size_t n = bytes.Next() % 4; n > 0; --n) {
    const size_t at = bytes.Next() % (name.size() + 1);
    switch (bytes.Next() % 3) {
      case 0: if (at < name.size()) name[at] ^= 0x20; break;
      case 1: name.insert(at, 1, static_cast<char16_t>(bytes.Next())); break;
      default: if (at < name.size()) name.erase(at, 1); break;
    }
  }
  std::vector<ScriptValue> args;
  // Up to 9 arguments are made; each one is round-tripped before the call, and the answer's value
  // after it.
  for (size_t n = bytes.Next() % 10; n > 0; --n) args.push_back(MakeValue(bytes, 0));
  for (const ScriptValue& arg : args) CheckJsonTrip(arg);
  const ScriptCallResult result = fuzzer->dispatcher.Call(name, std::move(args));
  CheckJsonTrip(result.value);
  return 0;
}
