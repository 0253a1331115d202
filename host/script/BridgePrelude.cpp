/*
 * Builds the script injected into the program's page: a prelude whose @...@ words are filled with
 * session names and limits, followed by the extension script. In that script each bodiless "native
 * function" declaration is rewritten to call into the prelude. Outside the program's top page the
 * prelude throws. Otherwise it defines call, report and release on window under the session names,
 * and sends each call as JSON through window.prompt with a marker as first argument. It keeps
 * function arguments by id until the answer's kept list omits them or release drops them.
 */
#include "host/script/BridgePrelude.h"

#include <random>
#include <string>

#include "common/text/RegexReplace.h"
#include "common/text/TextReplace.h"

namespace {

// Keeps the space key from scrolling the page outside editable fields and
// controls.
constexpr std::u16string_view kSpaceKeyScript = uR"JS((function () {
  'use strict';
  var controls = /^(INPUT|TEXTAREA|SELECT|OPTION|BUTTON|A|SUMMARY|AUDIO|VIDEO)$/;
  window.addEventListener('keydown', function (event) {
    if (event.defaultPrevented || (event.key !== ' ' && event.keyCode !== 32)) return;
    var target = event.target;
    if (target && (target.isContentEditable || controls.test(target.tagName || ''))) return;
    event.preventDefault();
  });
})();
)JS";

// The prelude. Words in @...@ are filled in by MakeInjectedScript. A frame
// never gets the functions, not even a frame of the program's own page: the
// page that reaches the program is the window's own.
constexpr std::u16string_view kPrelude = uR"JS(if (!(location.protocol === 'client:' && location.hostname.toLowerCase() === 'zan_carvester' &&
      window.top === window)) {
  throw new Error('Native functions are only for the top page of the program itself.');
}
(function () {
  'use strict';
  var prompt = window.prompt, stringify = JSON.stringify, parse = JSON.parse;
  var isArray = Array.isArray, isInteger = Number.isInteger;
  var functions = new Map();
  var nextId = 1;

  function isMinusZero(value) { return value === 0 && 1 / value < 0; }
  function isInt32(value) {
    return typeof value === 'number' && isInteger(value) && !isMinusZero(value) &&
        value >= -2147483648 && value < 2147483648;
  }
  function numberOf(value) {
    var n;
    try { n = Number(value); } catch (e) { return null; }
    if (n !== n) return null;
    if (n === Infinity) return 'Infinity';
    if (n === -Infinity) return '-Infinity';
    if (isMinusZero(n)) return '-0';
    return n;
  }
  function described(wire, value) {
    if (typeof value === 'symbol') {
      wire.t = '';
      wire.e = true;
    } else {
      try { wire.t = String(value); } catch (e) { wire.t = ''; wire.e = true; }
    }
    wire.n = numberOf(value);
    return wire;
  }
  function other(value, kind) { return described({ k: 'o', v: kind }, value); }

  // One value as the program reads it. call.ids collects the ids of the
  // function values; call.budget bounds the array elements classified.
  function classify(value, depth, call) {
    switch (typeof value) {
      case 'undefined': return { k: 'x' };
      case 'boolean': return { k: 'b', v: value };
      case 'string': return { k: 's', v: value };
      case 'number':
        if (isInt32(value)) return { k: 'i', v: value };
        if (isInteger(value) && value >= 2147483648 && value < 4294967296) return { k: 'u', v: value };
        return other(value, 'number');
      case 'function':
        var id = nextId++;
        functions.set(id, value);
        call.ids.push(id);
        return described({ k: 'f', id: id }, value);
      case 'symbol': return other(value, 'symbol');
      case 'bigint': return other(value, 'bigint');
    }
    if (value === null) return other(value, 'null');
    if (!isArray(value) || depth >= @DEPTH@ || value.length > call.budget) return other(value, 'object');
    var length = value.length;
    call.budget -= length;
    var elements = new Array(length);
    for (var i = 0; i < length; i++) elements[i] = classify(value[i], depth + 1, call);
    return described({ k: 'a', v: elements }, value);
  }

  function numberFrom(n) {
    if (n === null || n === undefined) return NaN;
    if (n === 'Infinity') return Infinity;
    if (n === '-Infinity') return -Infinity;
    if (n === '-0') return -0;
    return n;
  }
  // A value the program sent, as the page's own value.
  function revive(wire) {
    if (!wire) return undefined;
    switch (wire.k) {
      case 'i': case 'u': case 's': return wire.v;
      case 'b': return wire.v === true;
      case 'a': return isArray(wire.v) ? wire.v.map(revive) : [];
      case 'o':
        if (wire.v === 'null') return null;
        if (wire.v === 'number') return numberFrom(wire.n);
        return undefined;
    }
    return undefined;
  }

  function call(name, args) {
    var request = { ids: [], budget: @VALUES@ };
    var wire = new Array(args.length);
    for (var i = 0; i < args.length; i++) wire[i] = classify(args[i], 0, request);
    var answer = null;
    try { answer = parse(prompt.call(window, @MARK@, stringify({ name: name, args: wire }))); } catch (e) {}
    var kept = answer && isArray(answer.kept) ? answer.kept : [];
    for (var j = 0; j < request.ids.length; j++) {
      if (kept.indexOf(request.ids[j]) < 0) functions.delete(request.ids[j]);
    }
    return answer && answer.handled === true ? revive(answer.value) : undefined;
  }

  // Calls a kept function (by id) or a global function (by name) with the
  // values of a worker's report (plain strings and numbers); answers an
  // Int32 result as it is, @OTHER@ for any other result, or @GONE@ for an
  // id it does not know. The values and the answer are plain, so that a
  // report costs the page as little as it can.
  function report(target, args) {
    var byId = typeof target === 'number';
    if (byId && !functions.has(target)) return @GONE@;
    var fn = byId ? functions.get(target) : window[target];
    if (typeof fn !== 'function') return @OTHER@;
    var result;
    try {
      result = fn.apply(window, isArray(args) ? args : []);
    } catch (e) {
      try { window.alert('Failed to execute function!'); } catch (ignored) {}
      return @OTHER@;
    }
    return isInt32(result) ? result : @OTHER@;
  }

  function release(id) { functions.delete(id); }

  Object.defineProperty(window, @CALL@, { value: call });
  Object.defineProperty(window, @REPORT@, { value: report });
  Object.defineProperty(window, @RELEASE@, { value: release });

  // The page's language and background, told whenever they change.
  var document = window.document, computedStyle = window.getComputedStyle;
  var Observer = window.MutationObserver;
  if (!document || !computedStyle || !Observer) return;
  var told = null;
  function tellLooks() {
    var root = document.documentElement;
    if (!root) return;
    var looks = stringify({ lang: String(root.lang || ''), background: computedStyle.call(window, root).backgroundColor });
    if (looks === told) return;
    told = looks;
    try { prompt.call(window, @LOOKS@, looks); } catch (e) {}
  }
  // From the time the page's own scripts have set it up; its style sheets
  // may come in later still.
  document.addEventListener('DOMContentLoaded', function () {
    if (document.documentElement) new Observer(tellLooks).observe(document.documentElement, { attributes: true });
    tellLooks();
  });
  window.addEventListener('load', tellLooks);
})();
)JS";

// Adds single quotes without escaping anything, so the text must hold no quote, backslash or line
// break.
std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"'";
  out += text;
  out += u"'";
  return out;
}

// std::to_string gives only ASCII digits and a minus sign, so widening each char is exact: -12
// becomes u"-12".
std::u16string Decimal(int value) {
  std::u16string out;
  for (char c : std::to_string(value)) out += static_cast<char16_t>(c);
  return out;
}

}  // namespace

BridgeNames BridgeNames::Random() {
  std::random_device random;
  std::u16string token;
  // Each draw is masked to its low 4 bits to index one hex digit, giving 32 digits in all.
  for (int i = 0; i < 32; ++i) token += u"0123456789abcdef"[random() & 15];
  return WithToken(token);
}

BridgeNames BridgeNames::WithToken(std::u16string_view token) {
  const std::u16string t(token);
  // All five names carry the one token. Three are the window properties the prelude defines, and
  // two are the prompt markers for a call and for a looks report.
  return {u"__zanCall_" + t, u"__zanReport_" + t, u"__zanRelease_" + t, u"zan-bridge:" + t, u"zan-looks:" + t};
}

std::u16string RewriteNativeFunctions(std::u16string_view script, const BridgeNames& names) {
  std::u16string out(script);
  // Matches a bodiless declaration ending in a semicolon whose parameter list holds no
  // parentheses. "native function open(path, mode);" becomes "function open(path, mode) { return
  // NAME('open', arguments); }", with NAME being names.callFunction. Any other form is left as
  // written.
  RegexReplaceCallbackW(
      uR"(\bnative\s+function\s+([A-Za-z_$][\w$]*)\s*\(([^()]*)\)\s*;)", out,
      [&names](const RegexMatch& match, std::u16string& replacement) {
        replacement = u"function ";
        replacement += match.Str(1);
        replacement += u"(";
        replacement += match.Str(2);
        replacement += u") { return ";
        replacement += names.callFunction;
        replacement += u"('";
        // The name matched [A-Za-z_$][\w$]*, so it holds no quote that could end the literal.
        replacement += match.Str(1);
        // arguments passes every value the caller gave, not only the declared parameters.
        replacement += u"', arguments); }";
      });
  return out;
}

// A view of a constant string, valid for the whole run.
std::u16string_view SpaceKeyScript() { return kSpaceKeyScript; }

// In classify's wire form, k is 'x' for undefined, 'b' for boolean, 's' for string and 'i' for an
// Int32 other than minus zero. It is 'u' for an integer from 2^31 to 2^32 - 1, 'f' for a function
// by id, 'a' for an array and 'o' for anything else. f, a and o also carry t, the String form, and
// n, the number, with NaN as null and infinities and minus zero as strings.
std::u16string MakeInjectedScript(std::u16string_view extensionScript, const BridgeNames& names) {
  std::u16string prelude(kPrelude);
  ReplaceAllW(prelude, u"@CALL@", Quoted(names.callFunction));
  ReplaceAllW(prelude, u"@REPORT@", Quoted(names.reportFunction));
  ReplaceAllW(prelude, u"@RELEASE@", Quoted(names.releaseFunction));
  // Every call and every looks report goes through window.prompt with one of these markers as its
  // first argument.
  ReplaceAllW(prelude, u"@MARK@", Quoted(names.promptMarker));
  ReplaceAllW(prelude, u"@LOOKS@", Quoted(names.looksMarker));
  // These replace an Int32 in report's answer. @GONE@ means an id not in the map; @OTHER@ means no
  // such function, a thrown call or a non-Int32 result.
  ReplaceAllW(prelude, u"@GONE@", Quoted(kReportNoSuchFunction));
  ReplaceAllW(prelude, u"@OTHER@", Quoted(kReportNotInteger));
  // classify sends an array as an 'o' object past this nesting depth, or once the call's running
  // element count would pass @VALUES@.
  ReplaceAllW(prelude, u"@DEPTH@", Decimal(kPreludeMaxDepth));
  ReplaceAllW(prelude, u"@VALUES@", Decimal(kPreludeMaxValues));
  // The prelude comes first so the call function exists before any rewritten function runs. Run as
  // one script, its throw outside the top page also stops the extension script.
  return prelude + RewriteNativeFunctions(extensionScript, names);
}
