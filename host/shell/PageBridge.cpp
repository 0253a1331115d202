#include "host/shell/PageBridge.h"

#include <QWebEnginePage>

#include "common/debug/DebugOutput.h"
#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ReportChannel.h"
#include "host/script/ScriptJson.h"
#include "host/shell/TaskbarProgress.h"
#include "host/shell/TrustedOrigin.h"

void QtPagePort::Attach(PageBridge* bridge) {
  std::lock_guard lock(lock_);
  bridge_ = bridge;
}

void QtPagePort::Detach() {
  std::lock_guard lock(lock_);
  bridge_ = nullptr;
}

// Each request is queued to the bridge under the lock, so the bridge cannot
// go away in between; a queued request that the bridge does not live to run
// is dropped with it (an unrun answer counts as PageGone).
void QtPagePort::PostCall(const PageCallTarget& target, std::vector<ScriptValue> args, Answered answered) {
  std::unique_lock lock(lock_);
  if (!bridge_) {
    lock.unlock();
    answered({PageAnswer::PageGone, 0});
    return;
  }
  PageBridge* bridge = bridge_;
  QMetaObject::invokeMethod(
      bridge, [bridge, target, args = std::move(args), answered = std::move(answered)] {
        bridge->RunCall(target, args, answered);
      },
      Qt::QueuedConnection);
}

void QtPagePort::ReleaseFunction(uint64_t id) {
  std::lock_guard lock(lock_);
  if (!bridge_) return;
  PageBridge* bridge = bridge_;
  QMetaObject::invokeMethod(bridge, [bridge, id] { bridge->RunRelease(id); }, Qt::QueuedConnection);
}

void QtPagePort::PostTaskbarProgress(bool isState, int32_t value) {
  std::lock_guard lock(lock_);
  if (!bridge_) return;
  PageBridge* bridge = bridge_;
  QMetaObject::invokeMethod(bridge, [bridge, isState, value] { bridge->RunTaskbarProgress(isState, value); },
                            Qt::QueuedConnection);
}

PageBridge::PageBridge(ZANKaCore& core, QtPagePort& port, TaskbarProgress& taskbar, BridgeNames names,
                       const DesktopPorts& desktop)
    : core_(core),
      port_(port),
      taskbar_(taskbar),
      names_(std::move(names)),
      marker_(QString::fromStdU16String(names_.promptMarker)),
      dispatcher_(core, port, MakeScriptFunctionTable(desktop)) {
  port_.Attach(this);
}

PageBridge::~PageBridge() { port_.Detach(); }

std::optional<QString> PageBridge::AnswerCall(const QUrl& origin, const QString& request) {
  if (!IsTrustedOrigin(origin)) {
    DebugPrintW("[INFO]Native call refused for the page of {}\n", origin.toString().toStdU16String());
    return std::nullopt;
  }
  std::optional<ScriptCallRequest> call = ScriptCallFromJson(request.toStdString());
  if (!call) return QStringLiteral(R"({"handled":false})");
  const bool wasReady = core_.IsPageReady();
  const ScriptCallResult result = dispatcher_.Call(call->name, std::move(call->args));
  if (!wasReady && core_.IsPageReady()) DebugPrintW("[INFO]Page ready\n");
  HandOverPendingFiles();
  return QString::fromStdString(ScriptCallResultToJson(result));
}

void PageBridge::HandOverPendingFiles() {
  if (pendingOpenFiles_.empty() || !core_.IsPageReady()) return;
  PostOpenFiles(port_, std::exchange(pendingOpenFiles_, {}));
}

QWebEnginePage* PageBridge::OwnPage() const {
  if (!page_ || !IsTrustedOrigin(page_->url())) return nullptr;
  return page_.data();
}

namespace {

QString TargetExpression(const PageCallTarget& target) {
  if (const uint64_t* id = std::get_if<uint64_t>(&target)) return QString::number(*id);
  // A name travels as a string value, whose JSON form escapes it safely.
  return QLatin1Char('(') +
         QString::fromStdString(ScriptValueToJson(ScriptValue::String(std::get<std::u16string>(target)))) +
         QLatin1String(").v");
}

PageAnswer AnswerFromPage(const QVariant& result) {
  if (result.typeId() != QMetaType::QString) return {PageAnswer::PageGone, 0};
  const QString text = result.toString();
  if (text == QString::fromStdU16String(std::u16string(kReportNoSuchFunction))) return {PageAnswer::PageGone, 0};
  const std::optional<ScriptValue> value = ScriptValueFromJson(text.toStdString());
  if (value && value->IsInt()) return {PageAnswer::Integer, value->ToInt32()};
  return {PageAnswer::NotInteger, 0};
}

}  // namespace

void PageBridge::RunCall(const PageCallTarget& target, const std::vector<ScriptValue>& args,
                         const PagePort::Answered& answered) {
  QWebEnginePage* page = OwnPage();
  if (!page) {
    answered({PageAnswer::PageGone, 0});
    return;
  }
  QString values = QStringLiteral("[");
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) values += QLatin1Char(',');
    values += QString::fromStdString(ScriptValueToJson(args[i]));
  }
  values += QLatin1Char(']');
  const QString script = QStringLiteral("window['%1'](%2, %3)")
                             .arg(QString::fromStdU16String(names_.reportFunction), TargetExpression(target), values);
  page->runJavaScript(script, 0, [answered](const QVariant& result) { answered(AnswerFromPage(result)); });
}

void PageBridge::RunRelease(uint64_t id) {
  QWebEnginePage* page = OwnPage();
  if (!page) return;
  page->runJavaScript(
      QStringLiteral("window['%1'](%2)").arg(QString::fromStdU16String(names_.releaseFunction)).arg(id), 0);
}

void PageBridge::RunTaskbarProgress(bool isState, int32_t value) { taskbar_.Post(isState, value); }
