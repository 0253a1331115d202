/*
 * Serves "client" URLs to the browser. requestStarted takes the URL text and whether the initiator
 * is trusted. Page files are answered through HandleClientRequest on the calling thread;
 * everything else runs on pool_, and its result is posted back to the handler's thread. Deliver
 * turns a SchemeReply into either a denied job or a ReplyDevice that streams the body from shared
 * bytes or a local file. A QPointer to the job travels both paths, so a job the browser has
 * already destroyed is skipped.
 */
#include "host/shell/ClientSchemeHandler.h"

#include <QIODevice>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cstring>

#include "common/debug/DebugOutput.h"
#include "host/core/ZANKaCore.h"
#include "host/scheme/ClientScheme.h"
#include "host/shell/TrustedOrigin.h"

namespace {

// Serves an answer's body to the browser as it reads it: shared bytes
// without copying them first, a local file straight from the file.
class ReplyDevice final : public QIODevice {
 public:
  // The device is opened read-only here, so it is readable as soon as it is handed to job->reply.
  ReplyDevice(SharedBytesPtr bytes, LocalFileBodyPtr file, QObject* parent)
      : QIODevice(parent), bytes_(std::move(bytes)), file_(std::move(file)) {
    open(QIODevice::ReadOnly);
  }
  // A file body takes precedence over the bytes, and one of the two must be non-null.
  qint64 size() const override { return static_cast<qint64>(file_ ? file_->size() : bytes_->size()); }
  // Because the device is not sequential, QIODevice tracks pos(), and readData reads at that
  // offset.
  bool isSequential() const override { return false; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 left = size() - pos();
    const qint64 count = std::min(maxSize, left);
    // With nothing left, -1 marks the end; a zero maxSize with data left returns 0. For example,
    // size 10 at pos 10 gives left 0 and returns -1, while maxSize 0 at pos 4 returns 0.
    if (count <= 0) return count == 0 && left == 0 ? -1 : 0;
    if (file_) {
      // The file's own return value is passed on, so a short read reaches the browser as it is.
      return file_->ReadAt(static_cast<uint64_t>(pos()), reinterpret_cast<uint8_t*>(data), static_cast<size_t>(count));
    }
    std::memcpy(data, bytes_->data() + pos(), static_cast<size_t>(count));
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  SharedBytesPtr bytes_;
  LocalFileBodyPtr file_;
};

// Hands reply to the browser, unless it gave the request up meanwhile.
void Deliver(const QPointer<QWebEngineUrlRequestJob>& job, const SchemeReply& reply) {
  if (!job) return;
  if (reply.kind == SchemeReply::Refused) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The job is the device's parent, so the device lives as long as the job that reads it.
  job->reply(QByteArray::fromStdString(reply.mimeType), new ReplyDevice(reply.body, reply.file, job.data()));
}

}  // namespace

void RegisterClientScheme() {
  QWebEngineUrlScheme scheme("client");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

ClientSchemeHandler::ClientSchemeHandler(ZANKaCore& core, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), core_(core) {}

// Blocks until every pool task has returned, so none runs on after the handler's members are gone.
ClientSchemeHandler::~ClientSchemeHandler() { pool_.waitForDone(); }

void ClientSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const std::u16string url = job->requestUrl().toString(QUrl::FullyEncoded).toStdU16String();
  const SchemeInitiator initiator =
      IsTrustedOrigin(job->initiator()) ? SchemeInitiator::Trusted : SchemeInitiator::Untrusted;
  // Only the QPointer travels to the worker. It is read in Deliver on the handler's thread, never
  // on a pool thread.
  QPointer<QWebEngineUrlRequestJob> wanted(job);
  // The page's own files come from memory: answered here, they never wait
  // behind the pool's archive requests.
  if (IsUiFileRequest(url)) {
    Deliver(wanted, HandleClientRequest(core_, url, initiator));
    return;
  }
  pool_.start([this, url, initiator, wanted] {
    SchemeReply reply = HandleClientRequest(core_, url, initiator);
    // The lambda runs on a pool thread while this object lives on another thread, so the call is
    // queued and Deliver runs on the handler's thread.
    QMetaObject::invokeMethod(this, [wanted, reply = std::move(reply)] { Deliver(wanted, reply); });
  });
}
