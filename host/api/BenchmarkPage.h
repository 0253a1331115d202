#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "host/script/PagePort.h"

// The page of the benchmarks: a call is answered at once, on the caller's
// thread, so that what is measured is the program's side of the reports.
class BenchmarkPage final : public PagePort {
 public:
  using Responder = std::function<PageAnswer(const std::vector<ScriptValue>& args)>;

  // Without a responder every call answers as a function that returns nothing.
  explicit BenchmarkPage(Responder responder = {}) : responder_(std::move(responder)) {}

  void PostCall(const PageCallTarget&, std::vector<ScriptValue> args, Answered answered) override {
    answered(responder_ ? responder_(args) : PageAnswer{PageAnswer::NotInteger, 0});
  }
  void ReleaseFunction(uint64_t) override {}
  void PostTaskbarProgress(bool, int32_t) override {}

 private:
  Responder responder_;
};
