#include "host/api/MergeFunctions.h"

#include <optional>
#include <string>
#include <variant>

#include "host/api/EditArgs.h"
#include "host/api/MergeWorker.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

constexpr int32_t kMergeImg = 1208;

std::variant<ScriptValue, WorkerJob> MergeImg(ScriptCall& call) {
  // The key is read as a path: the sources name archives by path, and the
  // worker tells the target's own archive among them.
  std::optional<std::u16string> key = ReadPath(call.Arg(1));
  std::optional<std::u16string> target = ReadString(call.Arg(2));
  std::optional<std::u16string> sources = ReadString(call.Arg(3));
  if (!key || !target || !sources) return ScriptValue::Bool(false);
  const int32_t selector = ReadInt32(call.Arg(4), kIntegerArg).value_or(0);
  std::u16string options = ReadString(call.Arg(5)).value_or(u"");
  return WorkerJob([&core = call.core(), key = std::move(*key), target = std::move(*target),
                    sources = std::move(*sources), selector, options = std::move(options)](ReportChannel& channel) {
    return RunMergeImg(core, channel, key, target, sources, selector, options);
  });
}

}  // namespace

void RegisterMergeFunctions(ScriptFunctionTable& table) { table.SetWorker(kMergeImg, MergeImg); }
