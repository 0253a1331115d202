#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "common/http/DownloaderMessage.h"
#include "common/http/HostLookup.h"
#include "common/http/HttpResponseHead.h"
#include "common/reason/Reason.h"

struct HttpConnectionSlot;

// One HTTP/1.1 client connection of the segmented downloader (HttpDownloader.h).
// It fetches one piece of the download's URL with a single GET, tells the
// manager what the response head says, waits for the manager's decision and
// then hands the body to HttpDownloader::WritePiece, which stores it at its
// offset in the output.
//
// The connection owns an event loop that runs on the connection's own thread
// (ThreadLoop); every network step and handler runs there. Other threads
// reach it only through PushCommand. Commands and messages are those of
// DownloaderMessage.h.
//
// What it guarantees:
// - http and https URLs (TLS with the certificate checked against the trust
//   store and the host); other schemes fail the request;
// - redirects (3xx with Location, relative ones resolved against the request
//   URL) are followed up to the downloader's limit, asking the new location
//   for the same range;
// - chunked bodies are decoded; body bytes are delivered exactly as framed by
//   Content-Length, the chunks or the end of the connection, and never past
//   the piece's length when that is known;
// - an answer that is not the range asked for (see RequestKind) is reported
//   (kMessageRangeMismatch) and none of its body is written;
// - exactly one kMessageDone per start command; nothing after it;
// - no step for longer than the idle timeout closes the connection and
//   reports the failure of the step that was waiting;
// - closing never waits for the network: a name lookup in flight is
//   abandoned (HostLookup.h), sockets are closed at once.
class HttpConnection {
 public:
  enum State : uint32_t { kIdle = 0, kResolving = 1, kConnecting = 2, kAwaitingHead = 3, kReadingBody = 4 };

  explicit HttpConnection(HttpConnectionSlot& owner);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Queues a command and wakes the connection's thread; quit goes in front of
  // everything else. Any thread.
  void PushCommand(const DownloaderMessage& command);
  // Copies the first queued command out, removing it when remove is set.
  // False when the queue is empty. Any thread.
  bool PeekCommand(DownloaderMessage& command, bool remove);
  // The thread body: runs the event loop until a quit command, then closes.
  void ThreadLoop();
  State GetState() const { return state_.load(); }

 private:
  struct Exchange;
  using ExchangePtr = std::shared_ptr<Exchange>;

  void ProcessCommands();
  void StartRequest(uint32_t start, uint32_t end, uint32_t kind);
  // Points the request at url; false (and the failure reported) when the URL
  // cannot be fetched.
  bool SetTarget(const std::string& url);
  void Connect();
  // Whether a completion handler of ex goes on: false when ex is no longer the
  // exchange in flight, or when its step failed (reported as code, with the
  // reason what of the host and the error).
  template <const ReasonCode& what>
  bool Proceed(const ExchangePtr& ex, const boost::system::error_code& error, uint32_t code);
  void OnResolved(const ExchangePtr& ex, const std::string& error, const HostLookup::Endpoints& endpoints);
  // Tries the next resolved address; lastError is why the previous one failed.
  void ConnectNext(const ExchangePtr& ex, const boost::system::error_code& lastError);
  void WriteRequest(const ExchangePtr& ex, const boost::system::error_code& error);
  std::string ComposeRequest() const;
  void OnRequestWritten(const ExchangePtr& ex, const boost::system::error_code& error);
  void ReadHead(const ExchangePtr& ex);
  void OnHeadBytes(const ExchangePtr& ex, const boost::system::error_code& error, size_t count);
  void OnHeaders(const ExchangePtr& ex, const HttpResponseHead& head);
  void Redirect(const HttpResponseHead& head);
  // Checks the answer against what was asked; false when it was refused
  // (and reported).
  bool AcceptAnswer(const HttpResponseHead& head, bool& partial, bool& lengthKnown, uint64_t& total);
  void ReportHead(const HttpResponseHead& head, bool partial, bool lengthKnown, uint64_t total);
  void SetLength(uint32_t length);
  void StartBody();
  void ReadBody(const ExchangePtr& ex);
  void OnBody(const ExchangePtr& ex, const boost::system::error_code& error, size_t count);
  // Takes count freshly read bytes; returns whether reading goes on.
  bool ConsumeBody(uint8_t* data, size_t count);
  // Hands body bytes to the downloader; returns whether reading goes on.
  bool Deliver(const uint8_t* data, size_t count);
  // The piece has ended: close and report kMessageDone.
  void FinishPiece(bool complete);
  // Reports a failure (code, value2) with its reason and closes; the piece
  // stays open until the manager closes it.
  void Fail(uint32_t code, uint32_t value2, const std::string& reason);
  void Close();
  void Post(uint32_t code, uint32_t value1 = 0, uint32_t value2 = 0, uint32_t value3 = 0);
  void Touch();
  void ArmIdleTimer();
  void OnIdleTimer();

  HttpConnectionSlot& owner_;

  // The piece.
  uint32_t pieceLength_ = 0;
  uint32_t received_ = 0;
  uint32_t pieceStart_ = 0;
  uint32_t pieceEnd_ = 0;
  uint32_t kind_ = kRequestProbe;
  bool pieceOpen_ = false;  // started, kMessageDone not yet sent

  // The request.
  std::string url_;  // absolute; redirects replace it
  std::string scheme_, host_, port_, requestTarget_, user_, password_;
  uint32_t redirects_ = 0;

  std::atomic<State> state_{kIdle};
  boost::asio::io_context io_;
  std::shared_ptr<HostLookup> lookup_;  // the name lookup in flight
  boost::asio::steady_timer idleTimer_;
  uint64_t timerToken_ = 0;
  ExchangePtr exchange_;  // the exchange in flight, null when closed

  // The answer.
  bool lengthKnown_ = false;
  bool partial_ = false;
  bool awaitingGo_ = false;  // the head was reported; the manager decides
  int64_t lastActivity_ = 0;

  std::mutex commandLock_;
  std::deque<DownloaderMessage> commands_;
  bool quit_ = false;
};
