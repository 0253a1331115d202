#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// For the host's benchmarks: prints as the console does and keeps the best
// items per second of each benchmark's repetitions, by the benchmark's name
// (its function and arguments, without the repetition suffix).
class BestRates : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (run.run_type == Run::RT_Aggregate || rate == run.counters.end()) continue;
      double& best = rates[run.run_name.function_name];
      best = std::max(best, rate->second.value);
    }
  }

  std::map<std::string, double> rates;
};
