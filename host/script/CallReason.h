#pragma once

#include <string>
#include <string_view>

// Why a native function failed, for the user: a reason of
// common/reason/Reason.h (a code and its values, which the page says in its
// language). The functions say it with ExplainFailure: it goes to the debug
// output (in English) under the function's name and, while a
// CallReasonScope lives on the calling thread, becomes the reason that
// scope keeps (the last one said wins). The dispatcher keeps a scope around
// every call of the page, which reads the reason of its previous call with
// "lastReason"; a worker keeps one around its work and hands the reason to
// the page in its final report.
void ExplainFailure(std::u16string_view function, std::string_view reason);

// Collects the reason of one call into `reason` while it lives. Scopes of
// one thread nest: the innermost one collects.
class CallReasonScope {
 public:
  explicit CallReasonScope(std::string& reason);
  ~CallReasonScope();
  CallReasonScope(const CallReasonScope&) = delete;
  CallReasonScope& operator=(const CallReasonScope&) = delete;

  // Makes reason the reason of the call in progress on this thread, if
  // any, without a word to the debug output.
  static void Keep(std::string_view reason);

 private:
  std::string* outer_;
};
