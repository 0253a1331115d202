// The cost of the native side of a script call with three arguments: the
// function looked up by name, its arguments read, its result made (goal: more
// than a million calls per second, so that the bridge to the page is the only
// cost that counts). Printed twice: the call alone, and with the call's JSON
// read and the answer's JSON written, as the program's bridge does around
// it. One thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "common/testing/TestSupport.h"
#include "host/core/ZANKaCore.h"
#include "host/testing/BestRates.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptDispatcher.h"
#include "host/script/ScriptJson.h"

namespace {

// A page that is never called here.
class SilentPage final : public PagePort {
 public:
  void PostCall(const PageCallTarget&, std::vector<ScriptValue>, Answered) override {}
  void ReleaseFunction(uint64_t) override {}
  void PostTaskbarProgress(bool, int32_t) override {}
};

struct Bench {
  testing_support::TempDir dir;
  ZANKaCore core{[&] {
    ZANKaCoreSettings settings;
    settings.programFolder = dir.Wide("");
    return settings;
  }()};
  SilentPage page;
  ScriptDispatcher dispatcher{core, page, [] {
    // zanka_GetSubFileInfo takes three arguments: two strings and a key.
    ScriptFunctionTable table;
    table.SetImmediate(1011, [](ScriptCall& call) {
      const std::optional<std::u16string> archive = ReadString(call.Arg(1));
      const std::optional<std::u16string> entry = ReadString(call.Arg(2));
      const std::optional<std::u16string> key = ReadString(call.Arg(3));
      if (!archive || !entry || !key) return ScriptValue();
      return ScriptValue::Int32(static_cast<int32_t>(archive->size() + entry->size() + key->size()));
    });
    return table;
  }()};
};

Bench* bench = nullptr;

void DispatchCall(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<ScriptValue> args;
    args.reserve(3);
    args.push_back(ScriptValue::String(u"/home/user/game/sprite.vro"));
    args.push_back(ScriptValue::String(u"sprite/entry_0001.img"));
    args.push_back(ScriptValue::String(u"SIZE"));
    ScriptCallResult result = bench->dispatcher.Call(u"zanka_GetSubFileInfo", std::move(args));
    benchmark::DoNotOptimize(result.value.ToInt32());
  }
  state.SetItemsProcessed(state.iterations());
}

void DispatchJsonCall(benchmark::State& state) {
  const std::string json =
      R"({"name":"zanka_GetSubFileInfo","args":[{"k":"s","v":"/home/user/game/sprite.vro"},)"
      R"({"k":"s","v":"sprite/entry_0001.img"},{"k":"s","v":"SIZE"}]})";
  for (auto _ : state) {
    std::optional<ScriptCallRequest> request = ScriptCallFromJson(json);
    const ScriptCallResult result = bench->dispatcher.Call(request->name, std::move(request->args));
    std::string answer = ScriptCallResultToJson(result);
    benchmark::DoNotOptimize(answer.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(DispatchCall)->Repetitions(3);
BENCHMARK(DispatchJsonCall)->Repetitions(3);

int main(int argc, char** argv) {
  Bench theBench;
  bench = &theBench;
  benchmark::Initialize(&argc, argv);
  BestRates reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\ncalls per second with three arguments (best of 3; goal: more than 1000000)\n");
  for (const auto& [name, rate] : reporter.rates) std::printf("%-20s %12.0f\n", name.c_str(), rate);
  return 0;
}
