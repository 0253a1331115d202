#include "host/shell/PageBridge.h"

#include <QWebEnginePage>

#include <utility>

#include "common/debug/DebugOutput.h"
#include "common/text/Utf.h"
#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ReportChannel.h"
#include "host/script/ScriptJson.h"
#include "host/shell/PageLooks.h"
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
      looksMarker_(QString::fromStdU16String(names_.looksMarker)),
      dispatcher_(core, port, MakeScriptFunctionTable(desktop)) {
  port_.Attach(this);
}

PageBridge::~PageBridge() { port_.Detach(); }

std::optional<QString> PageBridge::AnswerCall(const QUrl& origin, const QString& request) {
  // Only a page in a process that runs calls: the page is back.
  if (IsTrustedOrigin(origin)) processEnded_ = false;
  if (!IsTrustedOrigin(origin) || !OwnPage()) {
    DebugPrintW("[INFO]Native call refused for the page of {} in the window of {}\n",
                origin.toString().toStdU16String(),
                page_ ? page_->url().toString().toStdU16String() : std::u16string(u"nothing"));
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

void PageBridge::TakeLooks(const QUrl& origin, const QString& report) {
  if (!IsTrustedOrigin(origin) || !OwnPage()) return;
  const std::optional<PageLooks> looks = ParsePageLooks(report);
  if (!looks) {
    DebugPrintW("[INFO]The page's looks cannot be read: {}\n", report.toStdU16String());
    return;
  }
  emit PageLooksChanged(looks->language, looks->background);
}

void PageBridge::HandOverPendingFiles() {
  if (pendingOpenFiles_.empty() || !core_.IsPageReady()) return;
  PostOpenFiles(port_, std::exchange(pendingOpenFiles_, {}));
}

QWebEnginePage* PageBridge::OwnPage() const {
  if (processEnded_ || !page_ || !IsTrustedOrigin(page_->url())) return nullptr;
  return page_.data();
}

namespace {

// The report entry point's call of target with args, as plain literals.
QString ReportScript(const BridgeNames& names, const PageCallTarget& target, const std::vector<ScriptValue>& args) {
  std::string script = "window['" + WideToUtf8(names.reportFunction) + "'](";
  if (const uint64_t* id = std::get_if<uint64_t>(&target)) {
    script += std::to_string(*id);
  } else {
    script += ScriptValueToLiteral(ScriptValue::String(std::get<std::u16string>(target)));
  }
  script += ", [";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) script += ',';
    script += ScriptValueToLiteral(args[i]);
  }
  script += "])";
  return QString::fromStdString(script);
}

// An Int32 is the page's answer; the entry point's text for "not an
// integer" means the page ran the call; anything else (its text for an
// unknown function, no result at all because the page has changed) means
// nothing ran it.
PageAnswer AnswerFromPage(const QVariant& result) {
  if (result.typeId() == QMetaType::Int) return {PageAnswer::Integer, result.toInt()};
  if (result.typeId() == QMetaType::QString && result.toString() == QStringView(kReportNotInteger)) {
    return {PageAnswer::NotInteger, 0};
  }
  return {PageAnswer::PageGone, 0};
}

}  // namespace

// One call of a page function waiting for its answer. It is answered once:
// by the page's result, by the end of the page's process, or with PageGone
// when it goes unanswered (the browser dropped the call).
class PageBridge::WaitingCall final {
 public:
  explicit WaitingCall(PagePort::Answered answered) : answered_(std::move(answered)) {}
  ~WaitingCall() { Answer({PageAnswer::PageGone, 0}); }
  WaitingCall(const WaitingCall&) = delete;
  WaitingCall& operator=(const WaitingCall&) = delete;

  void Answer(PageAnswer answer) {
    if (!answered_) return;
    std::exchange(answered_, nullptr)(answer);
  }

 private:
  PagePort::Answered answered_;
};

void PageBridge::RunCall(const PageCallTarget& target, const std::vector<ScriptValue>& args,
                         const PagePort::Answered& answered) {
  QWebEnginePage* page = OwnPage();
  if (!page) {
    answered({PageAnswer::PageGone, 0});
    return;
  }
  auto call = std::make_shared<WaitingCall>(answered);
  std::erase_if(waiting_, [](const std::weak_ptr<WaitingCall>& waiting) { return waiting.expired(); });
  waiting_.push_back(call);
  page->runJavaScript(ReportScript(names_, target, args), 0,
                      [call](const QVariant& result) { call->Answer(AnswerFromPage(result)); });
}

void PageBridge::PageProcessEnded() {
  processEnded_ = true;
  for (const std::weak_ptr<WaitingCall>& waiting : std::exchange(waiting_, {})) {
    if (const std::shared_ptr<WaitingCall> call = waiting.lock()) call->Answer({PageAnswer::PageGone, 0});
  }
}

void PageBridge::RunRelease(uint64_t id) {
  QWebEnginePage* page = OwnPage();
  if (!page) return;
  page->runJavaScript(
      QStringLiteral("window['%1'](%2)").arg(QString::fromStdU16String(names_.releaseFunction)).arg(id), 0);
}

void PageBridge::RunTaskbarProgress(bool isState, int32_t value) { taskbar_.Post(isState, value); }
