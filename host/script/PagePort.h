#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "host/script/ScriptValue.h"

// A page function to call: a function value the page passed (its id in the
// page's function table) or the name of a global function of the page.
using PageCallTarget = std::variant<uint64_t, std::u16string>;

// What came of a call of a page function.
struct PageAnswer {
  enum Kind {
    Integer,     // the function returned an Int32 value (in value)
    NotInteger,  // it returned something else or nothing, threw, or no such global function exists
    PageGone,    // nothing ran it: there is no page, the page went away, or the function id is unknown
  };
  Kind kind = PageGone;
  int32_t value = 0;
};

// What the core needs of the page. The program implements it over the
// browser; tests use a fake. Every member may be called from any thread and
// never blocks (a call of the page runs later, on the page's thread).
class PagePort {
 public:
  using Answered = std::function<void(PageAnswer)>;

  virtual ~PagePort() = default;

  // Calls target with args (strings and Int32 values) on the page's thread.
  // answered runs exactly once, on any thread, with what came of the call;
  // destroying it unrun counts as PageGone. No call is made when the page
  // is gone: answered then gets PageGone.
  virtual void PostCall(const PageCallTarget& target, std::vector<ScriptValue> args, Answered answered) = 0;
  // The page's function table lets the function go (a worker ended that
  // kept it as its callback).
  virtual void ReleaseFunction(uint64_t id) = 0;
  // Taskbar progress of the main window: with isState, value is the state
  // (0 none, 1 indeterminate, 2 normal); else a position 0..99 of 100.
  // Nothing happens without a main window.
  virtual void PostTaskbarProgress(bool isState, int32_t value) = 0;
};
