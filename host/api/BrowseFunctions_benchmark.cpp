// The page's listing of a 4999-entry archive through "zanka_FormatSubFilesList"
// (the call through the dispatcher and its result in the form it travels to
// the page), against the same list built in C++ alone from the archive's
// entries, in the same run. Goal: the page has the whole list in under 50 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/testing/ToolRuns.h"
#include "common/text/HtmlText.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/testing/Fixtures.h"
#include "host/api/BenchmarkPage.h"
#include "host/api/BrowseText.h"
#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptDispatcher.h"
#include "host/script/ScriptJson.h"

namespace {

constexpr char16_t kTemplate[] =
    u"<tr data-index=\"$INDEX$\"><td>$NAME(htmlentities)$</td><td>$FILEEXT()$</td><td>$SIZE$</td>"
    u"<td>$OFFSET$</td></tr>\n";

struct Setup {
  testing_support::TempDir folder;
  BenchmarkPage page;
  ZANKaCore core{Settings(folder)};
  ScriptDispatcher dispatcher{core, page, MakeScriptFunctionTable()};
  std::u16string archive = formats_testing::Fixtures::WidePath("bench/bench.vro");
  std::vector<double> pageSeconds, cppSeconds;
  size_t pageBytes = 0;

  static ZANKaCoreSettings Settings(const testing_support::TempDir& folder) {
    ZANKaCoreSettings settings;
    settings.programFolder = folder.Wide("");
    return settings;
  }
};

Setup* setup = nullptr;

// The text of the list as the page receives it (the JSON of the call's result).
std::string PageList() {
  const ScriptCallResult result = setup->dispatcher.Call(
      u"zanka_FormatSubFilesList", {ScriptValue::String(setup->archive), ScriptValue::String(kTemplate)});
  return ScriptCallResultToJson(result);
}

// The same rows, written out by hand.
std::u16string CppList() {
  LockedArchive archive = setup->core.archives().GetArchive(setup->archive);
  std::u16string out, name, number;
  uint32_t index = 0;
  for (const VroSubFilePtr& entry : archive->subFiles()) {
    out += u"<tr data-index=\"";
    AssignUIntW(number, index++);
    out += number;
    out += u"\"><td>";
    name = entry->name();
    out += HtmlEscapeW(name);
    out += u"</td><td>";
    out += EntryExtension(entry->name());
    out += u"</td><td>";
    AssignUIntW(number, entry->size);
    out += number;
    out += u"</td><td>";
    AssignUIntW(number, entry->offset);
    out += number;
    out += u"</td></tr>\n";
  }
  return out;
}

template <typename Work>
void Measure(benchmark::State& state, Work work, std::vector<double>& seconds) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto text = work();
    benchmark::DoNotOptimize(text);
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(taken);
    seconds.push_back(taken);
  }
}

void BM_PageList(benchmark::State& state) {
  Measure(state, PageList, setup->pageSeconds);
  setup->pageBytes = PageList().size();
}
void BM_CppList(benchmark::State& state) { Measure(state, CppList, setup->cppSeconds); }

BENCHMARK(BM_PageList)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CppList)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  setup = &s;
  if (!s.dispatcher.Call(u"zanka_ParseFile", {ScriptValue::String(s.archive)}).value.ToBoolean()) {
    std::fprintf(stderr, "the archive does not open\n");
    return 1;
  }
  // Both sides build the same rows.
  const ScriptCallResult check = s.dispatcher.Call(
      u"zanka_FormatSubFilesList", {ScriptValue::String(s.archive), ScriptValue::String(kTemplate)});
  if (check.value.Text() != CppList()) {
    std::fprintf(stderr, "the two lists differ\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double page = testing_support::Median(s.pageSeconds), cpp = testing_support::Median(s.cppSeconds);
  std::printf("list of 4999 entries (%zu bytes to the page), medians: through the page's function %.2f ms "
              "(goal < 50 ms), C++ alone %.2f ms; ratio %.2f\n",
              s.pageBytes, page * 1000, cpp * 1000, page / cpp);
  return 0;
}
