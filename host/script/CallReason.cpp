/*
 * Keeps a per-thread pointer to the innermost live scope's string, so ExplainFailure can store a
 * reason without a scope being passed down.
 */
#include "host/script/CallReason.h"

#include <utility>

#include "common/debug/DebugOutput.h"

namespace {

thread_local std::string* collecting = nullptr;

}  // namespace

void ExplainFailure(std::u16string_view function, std::string_view reason) {
  DebugPrintW("[INFO]{}: {}\n", function, reason);
  CallReasonScope::Keep(reason);
}

// The constructor saves the outer pointer and the destructor restores it, so scopes must end in
// reverse order.
CallReasonScope::CallReasonScope(std::string& reason) : outer_(std::exchange(collecting, &reason)) {}

CallReasonScope::~CallReasonScope() { collecting = outer_; }

void CallReasonScope::Keep(std::string_view reason) {
  if (collecting != nullptr) collecting->assign(reason);
}
