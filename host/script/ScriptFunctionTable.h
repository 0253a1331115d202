#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/script/ReportChannel.h"
#include "host/script/ScriptValue.h"

class ZANKaCore;

enum class ScriptFunctionKind : uint8_t {
  Immediate,  // the work is done within the call
  Worker,     // the call starts a worker thread
};

// The value a function answers when an argument it needs has the wrong kind
// or its work fails; also what a function answers that is not built in.
enum class ScriptFailure : uint8_t { Undefined, False, Zero, MinusOne, EmptyText };

ScriptValue ScriptFailureValue(ScriptFailure failure);

// One native function of the page.
struct ScriptFunctionRow {
  int32_t id;
  std::u16string_view name;
  uint8_t leastArgs;           // a call with fewer arguments is not handled
  ScriptFunctionKind kind;
  uint8_t callbackArg;         // workers: position of the callback, counting from 1
  ScriptFailure failure;
};

// The 80 native functions, by id.
extern const std::array<ScriptFunctionRow, 80> kScriptFunctions;

// One call as a function sees it.
class ScriptCall {
 public:
  // previousReason: why the page's previous call failed (CallReason.h).
  ScriptCall(ZANKaCore& core, PagePort& page, const std::vector<ScriptValue>& args,
             const std::string& previousReason)
      : core_(core), page_(page), args_(args), previousReason_(previousReason) {}

  ZANKaCore& core() const { return core_; }
  PagePort& page() const { return page_; }
  size_t Count() const { return args_.size(); }
  // The argument at position (counting from 1); null when absent.
  const ScriptValue* Arg(size_t position) const {
    return position >= 1 && position <= args_.size() ? &args_[position - 1] : nullptr;
  }
  const std::string& PreviousReason() const { return previousReason_; }

 private:
  ZANKaCore& core_;
  PagePort& page_;
  const std::vector<ScriptValue>& args_;
  const std::string& previousReason_;
};

// An immediate function: does its work and gives its result.
using ImmediateFunction = std::function<ScriptValue(ScriptCall&)>;
// The work of a worker function, run on the worker's thread with the
// arguments the function read (captured, typed) and the report channel of
// the call; its result is the worker's exit code.
using WorkerJob = std::function<int32_t(ReportChannel&)>;
// A worker function: reads its arguments on the calling thread and gives
// either its failure value (nothing starts) or the job for the worker.
using WorkerFunction = std::function<std::variant<ScriptValue, WorkerJob>(ScriptCall&)>;

// The functions' rows with the implementations filled in so far. A row
// without one answers its failure value.
class ScriptFunctionTable {
 public:
  ScriptFunctionTable();

  // The row called name, comparing A-Z without regard to case; null when
  // there is none.
  const ScriptFunctionRow* Find(std::u16string_view name) const;

  // Fill a row; false when there is no row with id or it is of the other kind.
  bool SetImmediate(int32_t id, ImmediateFunction function);
  bool SetWorker(int32_t id, WorkerFunction function);

  // The implementation of a row; null when none was set.
  const ImmediateFunction* Immediate(const ScriptFunctionRow& row) const;
  const WorkerFunction* Worker(const ScriptFunctionRow& row) const;

 private:
  struct Slot {
    ImmediateFunction immediate;
    WorkerFunction worker;
  };
  size_t IndexOf(const ScriptFunctionRow& row) const { return static_cast<size_t>(&row - kScriptFunctions.data()); }
  const ScriptFunctionRow* FindId(int32_t id) const;

  // Row positions in name order (A-Z folded), for the lookup.
  std::array<uint8_t, kScriptFunctions.size()> byName_{};
  std::array<Slot, kScriptFunctions.size()> slots_;
};
