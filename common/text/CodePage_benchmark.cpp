// Legacy code page conversion against plain iconv, measured in the same run.
//
// The peer reuses one descriptor, as ours does, and does nothing else: on the
// valid names measured here it does the same conversion, without our
// lossless handling of undecodable bytes and our check of characters the
// code page cannot hold, so it is the floor for any iconv-based conversion.
// Ratios are printed at the end: below 1 means faster than iconv.
//
// FirstDecode is the first conversion of a process, which every program start
// pays: each iteration runs in a new child process that times only that call.
// Its peer opens one descriptor and converts the same name once.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>

#include "common/text/CodePage.h"

namespace {

const std::u16string kAsciiName = u"sprite/character/swordman/equipment/avatar/weapon/sword_0001.img";
const std::u16string kChineseName = u"sprite/\u89D2\u8272/\u5251\u58EB/\u88C5\u5907/\u6B66\u5668_0001.img";

std::string Encoded(const std::u16string& wide) {
  std::string bytes;
  WideToCodePage(bytes, wide, "CP936");
  return bytes;
}

std::u16string RawDecode(iconv_t cd, const std::string& bytes) {
  std::u16string out(bytes.size() + 4, u'\0');
  char* src = const_cast<char*>(bytes.data());
  size_t left = bytes.size();
  char* dst = reinterpret_cast<char*>(out.data());
  size_t room = out.size() * 2;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &src, &left, &dst, &room);
  out.resize(out.size() - room / 2);
  return out;
}

std::string RawEncode(iconv_t cd, const std::u16string& wide) {
  std::string out(wide.size() * 4 + 4, '\0');
  char* src = reinterpret_cast<char*>(const_cast<char16_t*>(wide.data()));
  size_t left = wide.size() * 2;
  char* dst = out.data();
  size_t room = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &src, &left, &dst, &room);
  out.resize(out.size() - room);
  return out;
}

const std::u16string& NameFor(const benchmark::State& state) {
  return state.range(0) == 0 ? kAsciiName : kChineseName;
}

void BM_Decode_ours(benchmark::State& state) {
  const std::string bytes = Encoded(NameFor(state));
  for (auto _ : state) {
    std::u16string out;
    CodePageToWide(out, bytes, "CP936");
    benchmark::DoNotOptimize(out);
  }
}

void BM_Decode_raw(benchmark::State& state) {
  const std::string bytes = Encoded(NameFor(state));
  iconv_t cd = iconv_open("UTF-16LE", "CP936");
  for (auto _ : state) benchmark::DoNotOptimize(RawDecode(cd, bytes));
  iconv_close(cd);
}

void BM_Encode_ours(benchmark::State& state) {
  const std::u16string& wide = NameFor(state);
  for (auto _ : state) {
    std::string out;
    WideToCodePage(out, wide, "CP936");
    benchmark::DoNotOptimize(out);
  }
}

void BM_Encode_raw(benchmark::State& state) {
  const std::u16string& wide = NameFor(state);
  iconv_t cd = iconv_open("CP936", "UTF-16LE");
  for (auto _ : state) benchmark::DoNotOptimize(RawEncode(cd, wide));
  iconv_close(cd);
}

// The names above in CP936, written out: nothing may open an iconv
// descriptor in the child before the timed conversion.
const std::string kAsciiNameBytes = "sprite/character/swordman/equipment/avatar/weapon/sword_0001.img";
const std::string kChineseNameBytes =
    "sprite/\xBD\xC7\xC9\xAB/\xBD\xA3\xCA\xBF/\xD7\xB0\xB1\xB8/\xCE\xE4\xC6\xF7_0001.img";

// The first conversion of this process, timed: what a child started by
// FirstConversionSeconds runs.
double TimeFirstConversion(const std::string& who, const std::string& bytes) {
  const auto start = std::chrono::steady_clock::now();
  if (who == "ours") {
    std::u16string out;
    CodePageToWide(out, bytes, "CP936");
    benchmark::DoNotOptimize(out);
  } else {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    benchmark::DoNotOptimize(RawDecode(cd, bytes));
    iconv_close(cd);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr const char* kFirstConversionFlag = "--first-conversion";

// Starts this program anew to time its first conversion; negative when that
// failed. A new program, not a fork: a fork would inherit what this process
// already learnt of the code page.
double FirstConversionSeconds(const char* who, int64_t name) {
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return -1;
  const std::string command = fmt::format("'{}' {} {} {}", self, kFirstConversionFlag, who, name);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
  return pclose(child) == 0 ? seconds : -1;
}

void RunFirstConversion(benchmark::State& state, const char* who) {
  for (auto _ : state) {
    const double seconds = FirstConversionSeconds(who, state.range(0));
    if (seconds < 0) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_FirstDecode_ours(benchmark::State& state) { RunFirstConversion(state, "ours"); }
void BM_FirstDecode_raw(benchmark::State& state) { RunFirstConversion(state, "raw"); }

BENCHMARK(BM_FirstDecode_ours)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100);
BENCHMARK(BM_FirstDecode_raw)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100);
BENCHMARK(BM_Decode_ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Decode_raw)->Arg(0)->Arg(1);
BENCHMARK(BM_Encode_ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Encode_raw)->Arg(0)->Arg(1);

// Prints as usual and keeps each time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      times_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nratios of time, ours / iconv (ASCII name = /0, Chinese name = /1):\n");
    for (const char* op : {"FirstDecode", "Decode", "Encode"}) {
      for (const char* arg : {"0", "1"}) {
        const auto time = [&](const char* who) {
          const auto found = times_.find(std::string("BM_") + op + "_" + who + "/" + arg);
          return found == times_.end() ? 0.0 : found->second;
        };
        if (time("raw") == 0) continue;
        std::printf("  %s/%s: %.2f\n", op, arg, time("ours") / time("raw"));
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kFirstConversionFlag) {
    std::printf("%.9f\n", TimeFirstConversion(argv[2], std::string(argv[3]) == "0" ? kAsciiNameBytes : kChineseNameBytes));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
