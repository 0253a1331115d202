#pragma once

#include <string>
#include <string_view>

// The page's side of the script bridge.
//
// The extension script of the UI packs declares the native functions as
// `native function NAME();`. The program injects it into every page, behind
// a prelude, with each such declaration rewritten into a function that hands
// the call to the prelude. The prelude classifies every argument into the
// kinds of ScriptValue.h, writes the call as JSON (ScriptJson.h) and sends
// it through the page's prompt(): the program answers the prompt in place of
// a dialog, synchronously, with the call's result.
//
// Function values passed as arguments are kept in a table of the page under
// ids; after the call the prelude drops those the answer does not name as
// kept. Worker reports call them (or a global function of the page) through
// the report entry point; a worker that ends lets its function go through
// the release entry point.
//
// The page's looks: the prelude also tells the program, through a prompt
// with the looks marker, the page's language (the lang attribute of its root
// element) and its background colour (the root's computed background-color),
// as JSON {"lang": ..., "background": ...}: once the page's document is
// parsed and its deferred scripts have run (DOMContentLoaded), again when it
// has loaded, and whenever an attribute of the root changes (the page
// switches its language or its light or dark look there); only when they
// differ from the last report. The program's own dialogs
// speak that language, and the window's edge takes that colour. The prompt's
// answer means nothing.
//
// Only the top page of the program's own origin (client://zan_carvester)
// gets any of this. The browser host injects the script into the main frame
// of the program's own pages only; should it run anywhere else (another
// origin, a frame), it stops before it defines anything, so that page has no
// native function and no entry point.

// The names that tie the prelude to the program for one run. They carry a
// random part, so that no page can guess them.
struct BridgeNames {
  std::u16string callFunction;     // global: (name, arguments) -> result
  std::u16string reportFunction;   // global: (target, [plain values]) -> the Int32 result, or one of the texts below
  std::u16string releaseFunction;  // global: (id)
  std::u16string promptMarker;     // the prompt's message text of a bridge call
  std::u16string looksMarker;      // the prompt's message text of a looks report (below)

  // Names with a fresh random part.
  static BridgeNames Random();
  // Names with the given part (tests).
  static BridgeNames WithToken(std::u16string_view token);
};

// What the report entry point answers when the page has no function under
// the id it was given (the page was reloaded since), and when the function
// gave anything but an Int32 value (or threw, or no such global function
// exists).
inline constexpr std::u16string_view kReportNoSuchFunction = u"gone";
inline constexpr std::u16string_view kReportNotInteger = u"x";

// The deepest nesting of arrays the prelude classifies, and the most values
// it classifies in one call; deeper or further values travel as "other".
inline constexpr int kPreludeMaxDepth = 32;
inline constexpr int kPreludeMaxValues = 1 << 20;

// script with every `native function NAME(...);` declaration (white space
// allowed between the parts) replaced by a function NAME that calls the
// bridge with "NAME" and its arguments.
std::u16string RewriteNativeFunctions(std::u16string_view script, const BridgeNames& names);

// The whole text to inject into the program's own pages at document
// creation: the prelude, then the rewritten extension script.
std::u16string MakeInjectedScript(std::u16string_view extensionScript, const BridgeNames& names);

// A script for every page and frame, whatever its origin: keeps the space
// key from scrolling the page outside editable fields and controls.
std::u16string_view SpaceKeyScript();
