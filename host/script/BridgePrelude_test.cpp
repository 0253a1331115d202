/*
 * Checks the bridge prelude in two ways: the native-function rewrite and the random names as plain
 * text, then the injected script run under node in a vm context that acts as a page whose prompt()
 * answers from a variable. The scenarios use the page's own calls and log what they see as "key
 * value" lines. The assertions read the program's side of each exchange back with
 * ScriptCallFromJson or compare the logged page values. The tests need a node executable that the
 * shell can find.
 */
#include "host/script/BridgePrelude.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "host/script/ScriptDispatcher.h"
#include "host/script/ScriptJson.h"

using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// A fixed token makes every generated name predictable, so the expected texts below can spell the
// call function as __zanCall_t0k.
const BridgeNames kNames = BridgeNames::WithToken(u"t0k");

// The rewrite keeps the text before and after a declaration and drops native and the white space
// up to the name. For "zanka_ParseFile ( )" the space before the parenthesis goes, while the
// parameter list keeps its inner space.
TEST(BridgePreludeTest, RewritesNativeDeclarations) {
  struct Case {
    std::u16string script, expected;
  };
  const std::u16string call = u"{ return __zanCall_t0k('";
  // The last three cases stay as they are: native must be a word of its own followed by white
  // space, and a body in place of the closing semicolon is no declaration.
  const Case cases[] = {
      {u"native function version();", u"function version() " + call + u"version', arguments); }"},
      {u"  native   function\n zanka_ParseFile ( ) ;x", u"  function zanka_ParseFile( ) " + call +
                                                           u"zanka_ParseFile', arguments); }x"},
      {u"native function f(a, b);", u"function f(a, b) " + call + u"f', arguments); }"},
      // not declarations
      {u"nativefunction f();", u"nativefunction f();"},
      {u"my_native function f();", u"my_native function f();"},
      {u"native function f() { return 1; }", u"native function f() { return 1; }"},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteNativeFunctions(c.script, kNames), c.expected) << WideToUtf8(c.script);
}

TEST(BridgePreludeTest, NamesAreRandom) {
  const BridgeNames a = BridgeNames::Random(), b = BridgeNames::Random();
  EXPECT_NE(a.callFunction, b.callFunction);
  // The random part is 32 characters long, after the fixed prefix of the call function.
  EXPECT_EQ(a.callFunction.size(), std::u16string(u"__zanCall_").size() + 32);
}

// Runs the space key script and the injected script in node, in a context
// that stands in for a page of the given origin (a frame's when framed),
// followed by the scenario; returns its lines "key value".
std::map<std::string, std::string> RunInPage(const std::string& protocol, const std::string& host,
                                             const std::string& scenario, bool framed = false) {
  TempDir dir;
  // The space key script comes first in the same file, so an early throw of the prelude on a
  // foreign page cannot stop it from running.
  const std::string injected =
      WideToUtf8(std::u16string(SpaceKeyScript()) +
                 MakeInjectedScript(u"native function echo();\nvar api = { echo: echo };\n", kNames));
  testing_support::WriteFileBytes(dir.path() / "injected.js", {injected.begin(), injected.end()});
  // The fake page records only event types, alerts and prompts, and prompt() returns page.answer,
  // which a scenario sets before each call. With framed, top is a separate object, so window
  // differs from top as in a frame. A throw of the injected script is logged as a threw line, and
  // the scenario still runs in the same context.
  const std::string harness = R"JS(
const vm = require('vm'), fs = require('fs');
const out = [];
const page = {
  location: { protocol: ')JS" + protocol + R"JS(', hostname: ')JS" + host + R"JS(' },
  listeners: [], alerts: [], prompts: [], answer: null,
  addEventListener(type, fn) { this.listeners.push(type); },
  alert(text) { this.alerts.push(text); },
  prompt(message, value) { this.prompts.push([message, value]); return this.answer; },
  log(key, value) { out.push(key + ' ' + value); },
};
const context = vm.createContext(page);
page.window = vm.runInContext('this', context);
page.top = )JS" + std::string(framed ? "{}" : "page.window") + R"JS(;
try { vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), context); }
catch (e) { out.push('threw ' + e.message); }
vm.runInContext(fs.readFileSync(process.argv[3], 'utf8'), context);
console.log(out.join('\n'));
)JS";
  testing_support::WriteFileBytes(dir.path() / "harness.js", {harness.begin(), harness.end()});
  testing_support::WriteFileBytes(dir.path() / "scenario.js", {scenario.begin(), scenario.end()});
  // stderr is merged into the text, so a failing run shows node's errors beside its status.
  auto result = RunCommand("node '" + dir.Narrow("harness.js") + "' '" + dir.Narrow("injected.js") + "' '" +
                           dir.Narrow("scenario.js") + "' 2>&1");
  EXPECT_EQ(result.status, 0) << result.text;
  std::map<std::string, std::string> lines;
  std::istringstream in(result.text);
  // Each line splits at its first space; a repeated key keeps its last value, and a line without a
  // space maps to an empty value.
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    lines[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return lines;
}

// Every kind of argument, classified by the prelude and read back by the
// program's parser: kinds, ToString texts and ToNumber as the page has them.
TEST(BridgePreludeTest, ArgumentsReachTheProgramAsThePageSeesThem) {
  // The upper-case host still counts as the program's origin here. The arguments probe each
  // border: -0, 3.5, NaN and Infinity are no Int32; 2147483648 fits only UInt32 and 4294967296
  // fits neither. The string keeps a NUL and a lone surrogate, deep nests 40 arrays (past
  // kPreludeMaxDepth), and loop contains itself.
  auto lines = RunInPage("client:", "ZAN_CARVESTER", R"JS(
    const deep = []; let inner = deep;
    for (let i = 0; i < 40; i++) { const next = []; inner.push(next); inner = next; }
    const loop = [1]; loop.push(loop);
    api.echo(5, -0, 3.5, NaN, 2147483648, 4294967296, -2147483648, 'a\u0000\ud800b', true, undefined,
             null, {}, Symbol('s'), { toString() { throw 1; } }, [1, [2, 'x']], function f() {}, 10n,
             deep, Infinity, loop);
    log('marker', prompts[0][0]);
    log('request', prompts[0][1]);
  )JS");
  EXPECT_EQ(lines["marker"], WideToUtf8(kNames.promptMarker));
  auto request = ScriptCallFromJson(lines["request"]);
  ASSERT_TRUE(request) << lines["request"];
  EXPECT_EQ(request->name, u"echo");
  const auto& a = request->args;
  ASSERT_EQ(a.size(), 20u);
  struct Expect {
    ScriptValueKind kind;
    std::u16string text;
  };
  using K = ScriptValueKind;
  const Expect expected[] = {
      {K::Int32, u"5"},         {K::Other, u"0"},         {K::Other, u"3.5"},
      {K::Other, u"NaN"},       {K::UInt32, u"2147483648"}, {K::Other, u"4294967296"},
      {K::Int32, u"-2147483648"}, {K::String, std::u16string(u"a\0\xD800" u"b", 4)}, {K::Bool, u"true"},
      {K::Undefined, u"undefined"}, {K::Other, u"null"},   {K::Other, u"[object Object]"},
      {K::Other, u""},          {K::Other, u""},           {K::Array, u"1,2,x"},
      {K::Function, u"function f() {}"}, {K::Other, u"10"}, {K::Array, u""},
      {K::Other, u"Infinity"},  {K::Array, u"1,"},
  };
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].kind(), expected[i].kind) << "argument " << i;
    EXPECT_EQ(a[i].Text(), expected[i].text) << "argument " << i;
  }
  // -0 travels as Other with the text "0" but keeps its sign in ToNumber.
  EXPECT_TRUE(std::signbit(a[1].ToNumber()));
  // The symbol and the object whose toString throws both arrive with an empty text flagged as
  // failed, yet the symbol stays truthy.
  EXPECT_TRUE(a[12].TextFailed());
  EXPECT_TRUE(a[13].TextFailed());
  EXPECT_TRUE(a[12].ToBoolean());
  EXPECT_EQ(a[12].otherClass(), ScriptOtherClass::Symbol);
  EXPECT_EQ(a[10].otherClass(), ScriptOtherClass::Null);
  EXPECT_EQ(a[16].otherClass(), ScriptOtherClass::BigInt);
  EXPECT_EQ(a[16].ToNumber(), 10);
  EXPECT_EQ(a[14].Elements().at(1).Elements().at(1).Text(), u"x");
  EXPECT_NE(a[15].FunctionId(), 0u);
  // Arrays deeper than the bound arrive as other values.
  const ScriptValue* level = &a[17];
  int depth = 0;
  while (level->IsArray() && !level->Elements().empty()) {
    level = &level->Elements()[0];
    ++depth;
  }
  EXPECT_EQ(depth, kPreludeMaxDepth);
  EXPECT_EQ(level->kind(), K::Other);
}

// The answer reaches the page as its own values; functions that the answer
// does not keep are dropped, kept ones receive reports until released. A
// report's values arrive as the program writes them (ScriptValueToLiteral).
TEST(BridgePreludeTest, AnswersAndTheFunctionTable) {
  // awkward mixes quotes, a backslash, a CJK character, U+2028, a newline and a lone surrogate.
  // The literal must carry each of them so that the page reads back the same string.
  const std::u16string awkward = u"op \"q\" \\ \u4E2D\u2028\n" + std::u16string(1, char16_t{0xD800});
  const std::string values = "[" + ScriptValueToLiteral(ScriptValue::String(awkward)) + ", " +
                             ScriptValueToLiteral(ScriptValue::Int32(-1)) + ", " +
                             ScriptValueToLiteral(ScriptValue::UInt32(4000000000u)) + "]";
  // The first answer's value is an array of a string, an Int32 and a Bool, and the page sees it as
  // ["x",-3,true]. A false handled and a cancelled prompt both give undefined. The test counts on
  // the three functions of one call getting ids 1, 2 and 3 in order, so kept [3] keeps only the
  // third and report(1) answers gone.
  auto lines = RunInPage("client:", "zan_carvester", R"JS(
    const report = window[')JS" + WideToUtf8(kNames.reportFunction) +
                                                              R"JS('];
    const release = window[')JS" + WideToUtf8(kNames.releaseFunction) +
                                                              R"JS('];
    answer = '{"handled":true,"value":{"k":"a","v":[{"k":"s","v":"x"},{"k":"i","v":-3},{"k":"b","v":true}]},"kept":[]}';
    log('array', JSON.stringify(api.echo()));
    answer = '{"handled":false}';
    log('unhandled', typeof api.echo(1));
    answer = null;
    log('cancelled', typeof api.echo());
    answer = '{"handled":true,"value":{"k":"i","v":1},"kept":[3]}';
    let seen = [];
    api.echo(() => 7, () => 8, (...v) => { seen = v; return 2; });
    log('dropped', JSON.stringify(report(1, [])));
    log('kept', JSON.stringify(report(3, )JS" + values + R"JS()));
    log('values', JSON.stringify(seen));
    window.named = () => '2';
    log('global', JSON.stringify(report('named', [])));
    log('missing', JSON.stringify(report('nothing', [])));
    answer = '{"handled":true,"value":{"k":"x"},"kept":[4]}';
    api.echo(() => { throw new Error('x'); });
    log('threw', JSON.stringify(report(4, [])));
    log('alerts', JSON.stringify(alerts));
    release(4);
    log('released', JSON.stringify(report(4, [])));
  )JS");
  EXPECT_EQ(lines["array"], R"(["x",-3,true])");
  EXPECT_EQ(lines["unhandled"], "undefined");
  EXPECT_EQ(lines["cancelled"], "undefined");
  EXPECT_EQ(lines["dropped"], R"("gone")");
  EXPECT_EQ(lines["kept"], "2");
  EXPECT_EQ(lines["values"], R"(["op \"q\" \\ 中)" "\u2028" R"(\n\ud800",-1,4000000000])");
  // A global that returns the string '2', a missing global and a throwing function all answer x;
  // only the throw also raises the alert.
  EXPECT_EQ(lines["global"], R"("x")");
  EXPECT_EQ(lines["missing"], R"("x")");
  EXPECT_EQ(lines["threw"], R"("x")");
  EXPECT_EQ(lines["alerts"], R"(["Failed to execute function!"])");
  EXPECT_EQ(lines["released"], R"("gone")");
}

// Other origins, and frames of the program's own, get nothing.
TEST(BridgePreludeTest, OnlyTheProgramsTopPageGetsTheFunctions) {
  // Each case breaks one condition: the scheme, the host, or top being another object. The prelude
  // throws before it defines anything, yet the keydown listener of the space key script remains.
  const struct {
    const char *protocol, *host;
    bool framed;
  } cases[] = {{"http:", "zan_carvester", false}, {"client:", "other", false}, {"client:", "zan_carvester", true}};
  for (const auto& [protocol, host, framed] : cases) {
    auto lines = RunInPage(protocol, host, R"JS(
      log('api', typeof api);
      log('call', typeof window[')JS" + WideToUtf8(kNames.callFunction) +
                                               R"JS(']);
      log('keys', listeners.join(','));
    )JS", framed);
    EXPECT_EQ(lines["api"], "undefined") << protocol << host;
    EXPECT_EQ(lines["call"], "undefined");
    EXPECT_EQ(lines.count("threw"), 1u);
    EXPECT_EQ(lines["keys"], "keydown") << "the space key rule holds on every page";
  }
}

}  // namespace
