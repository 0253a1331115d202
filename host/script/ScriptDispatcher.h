#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/ScriptFunctionTable.h"
#include "host/script/ScriptValue.h"

class ZANKaCore;
class PagePort;

// What a call of a native function gives the page.
struct ScriptCallResult {
  // false: the call is not handled; the page's call returns undefined.
  bool handled = false;
  ScriptValue value;
  // Function ids of this call that a started worker keeps as its callback;
  // the page lets every other function id of the call go when it returns.
  std::vector<uint64_t> keptFunctions;
};

// Carries the page's calls to the native functions.
class ScriptDispatcher {
 public:
  ScriptDispatcher(ZANKaCore& core, PagePort& page, ScriptFunctionTable table);

  // Calls the function called name (A-Z compared without regard to case).
  // Not handled: a name that is no function, fewer arguments than the
  // function's least number. Otherwise handled, with the function's result
  // or failure value; a function not built in answers its failure value.
  //
  // A worker function reads its arguments (failure: its failure value,
  // nothing starts), then starts its worker with the callback found at its
  // callback position (a function value or a global function's name;
  // anything else means none):
  // - with a callback the call answers true at once; a function value is
  //   kept (keptFunctions) until the worker ends;
  // - without one the call blocks until the worker has ended and answers its
  //   exit code. Such a worker never waits for the page, so the page may be
  //   blocked meanwhile; nothing of the page is called from within Call.
  // A worker that cannot be started, and every worker once the program has
  // begun closing (WorkThreadManager::BeginClosing), answers the function's
  // failure value and starts nothing.
  //
  // A worker with a callback may wait for an archive that another worker
  // holds; one without (the page waits for it) finds such an archive busy
  // (ArchiveHolder.h).
  //
  // A handled call collects why it failed (CallReason.h) as the reason
  // that the next call finds in ScriptCall::PreviousReason; a worker's
  // reason goes with its final report, or, when the call waited for the
  // worker and it ended with another exit code than 0, is the call's own.
  //
  // Called from one thread at a time (the page's calls arrive one by one).
  ScriptCallResult Call(std::u16string_view name, std::vector<ScriptValue> args);

 private:
  ScriptCallResult Run(const ScriptFunctionRow& row, ScriptCall& call);
  ScriptCallResult StartWorker(const ScriptFunctionRow& row, const WorkerFunction& function, ScriptCall& call);

  ZANKaCore& core_;
  PagePort& page_;
  ScriptFunctionTable table_;
  std::string lastReason_;
};
