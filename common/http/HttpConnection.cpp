/*
 * Runs one connection slot's HTTP GET on its own io_context thread, driven by commands that other
 * threads queue with PushCommand. A start command goes through SetTarget, Connect, HostLookup,
 * ConnectNext over each endpoint, the handshake, WriteRequest and ReadHead. OnHeaders then follows
 * redirects, checks the answer with AcceptAnswer, picks the body framing and reports the head to
 * the manager with Post. The connection then waits for kCommandGo before StartBody, OnBody,
 * ConsumeBody and Deliver write bytes through WritePiece. Each request gets a fresh Exchange that
 * the async handlers capture, so a handler whose exchange is no longer exchange_ does nothing. An
 * idle timer, checked against lastActivity_, fails any stage that stalls.
 */
#include "common/http/HttpConnection.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cctype>
#include <cerrno>
#include <exception>
#include <vector>

#include "common/http/Base64.h"
#include "common/http/ChunkedDecoder.h"
#include "common/http/HttpDownloader.h"
#include "common/http/HttpStream.h"
#include "common/http/TickCount.h"
#include "common/http/UrlReference.h"
#include "common/reason/CommonReasons.h"
#include "common/text/DateTimeParser.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/UrlText.h"

namespace {

// What an answer that is no success says, in the user's words: "not found
// (404)".
std::string RefusalReason(uint32_t status) {
  // Known refusal statuses get their own reason code; every other status uses the general
  // kHttpStatus reason with the number.
  switch (status) {
    case 400: return Reason(reasons::kHttpBadRequest, status);
    case 401: return Reason(reasons::kHttpNotAuthorised, status);
    case 403: return Reason(reasons::kHttpForbidden, status);
    case 404: return Reason(reasons::kHttpNotFound, status);
    case 408: return Reason(reasons::kHttpRequestTimedOut, status);
    case 410: return Reason(reasons::kHttpGone, status);
    case 429: return Reason(reasons::kHttpTooManyRequests, status);
    case 500: return Reason(reasons::kHttpServerError, status);
    case 502: return Reason(reasons::kHttpBadGateway, status);
    case 503: return Reason(reasons::kHttpUnavailable, status);
    case 504: return Reason(reasons::kHttpGatewayTimedOut, status);
    default: return Reason(reasons::kHttpStatus, status);
  }
}

// A network error: the system's error by its number where it is one,
// else the library's words.
ReasonValue NetworkError(const boost::system::error_code& error) {
  // The system and generic categories carry errno values, so they become Errno. Other categories,
  // such as asio's netdb or ssl errors, are reported by their message text.
  if (error.category() == boost::system::system_category() || error.category() == boost::system::generic_category())
    return ReasonValueOf(Errno{error.value()});
  return ReasonValueOf(std::string_view(error.message()));
}

// The header block may not grow beyond this (a server that never ends it
// cannot make us hold more).
constexpr size_t kMaxHead = 64 * 1024;
// Size of the body read buffer, allocated per exchange in StartBody.
constexpr size_t kReadSize = 256 * 1024;
// Lengths and offsets travel as uint32_t, so any total above 2^32-1 is refused.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

enum class Framing { kLength, kChunked, kUntilClose };

// A ranged request that must keep a coding accepts only that coding. Probe and whole requests
// accept either compression.
const char* AcceptEncoding(uint32_t kind) {
  switch (kind) {
    case kRequestRangeIdentity: return "identity";
    case kRequestRangeGzip: return "gzip";
    case kRequestRangeDeflate: return "deflate";
    default: return "gzip, deflate";
  }
}

ContentCoding ExpectedCoding(uint32_t kind) {
  if (kind == kRequestRangeGzip) return ContentCoding::kGzip;
  if (kind == kRequestRangeDeflate) return ContentCoding::kDeflate;
  return ContentCoding::kIdentity;
}

// Turns an answer's coding back into the ranged RequestKind that would ask for it again, e.g. gzip
// to kRequestRangeGzip, for kMessageEncoding's value3.
uint32_t RangeKindOf(ContentCoding coding) {
  if (coding == ContentCoding::kGzip) return kRequestRangeGzip;
  if (coding == ContentCoding::kDeflate) return kRequestRangeDeflate;
  return kRequestRangeIdentity;
}

bool IsEndOfStream(const boost::system::error_code& error) { return error == boost::asio::error::eof; }

}  // namespace

// One request and its answer on one transport. Handlers hold it, so an
// abandoned exchange stays valid until its last handler has run, and a
// handler knows it is stale when its exchange is no longer the current one.
struct HttpConnection::Exchange {
  Exchange(boost::asio::io_context& io, boost::asio::ssl::context* tls, const std::string& host)
      : stream(io, tls, host) {}

  HttpStream stream;
  HostLookup::Endpoints endpoints;
  // Index of the next endpoint ConnectNext will try.
  size_t nextEndpoint = 0;
  std::string request;
  std::string head;               // bytes read while the header block is awaited
  std::vector<uint8_t> pending;   // body bytes that came with the header block
  std::vector<uint8_t> buffer;    // body reads
  // Set by OnHeaders once the answer's head is known.
  Framing framing = Framing::kUntilClose;
  uint64_t lengthLeft = 0;        // Framing::kLength
  // One decoder per exchange, so a new request or a redirect starts with fresh chunk state.
  ChunkedDecoder chunks;
};

// The idle timer runs on io_, the same context as every handler, so it never races them.
HttpConnection::HttpConnection(HttpConnectionSlot& owner)
    : owner_(owner), idleTimer_(io_) {}

HttpConnection::~HttpConnection() { Close(); }

// May be called from any thread. A quit goes to the front so that it overtakes queued starts.
// Every push posts a ProcessCommands call that drains the whole queue, so later posts may find it
// empty.
void HttpConnection::PushCommand(const DownloaderMessage& command) {
  {
    std::lock_guard lock(commandLock_);
    if (command.code == kCommandQuit) {
      commands_.push_front(command);
    } else {
      commands_.push_back(command);
    }
  }
  boost::asio::post(io_, [this] { ProcessCommands(); });
}

// With remove false the command stays queued.
bool HttpConnection::PeekCommand(DownloaderMessage& command, bool remove) {
  std::lock_guard lock(commandLock_);
  if (commands_.empty()) return false;
  command = commands_.front();
  if (remove) commands_.pop_front();
  return true;
}

// The work guard keeps run from returning while nothing is pending. An exception escaping a
// handler ends run; it is reported as a transfer failure and run is entered again. Only quit_, set
// together with io_.stop, ends the loop.
void HttpConnection::ThreadLoop() {
  auto work = boost::asio::make_work_guard(io_);
  while (!quit_) {
    try {
      io_.run();
    } catch (const std::exception& e) {
      Fail(kMessageTransferFailed, 0, Reason(reasons::kHttpInternal, e.what()));
    }
  }
  Close();
}

void HttpConnection::ProcessCommands() {
  DownloaderMessage command;
  // Commands queued behind a quit are never taken.
  while (!quit_ && PeekCommand(command, true)) {
    switch (command.code) {
      case kCommandQuit:
        Close();
        quit_ = true;
        io_.stop();
        return;
      case kCommandClose:
        Close();
        // kMessageDone is posted only for an open piece, which keeps to one kMessageDone per start
        // command.
        if (pieceOpen_) FinishPiece(false);
        break;
      case kCommandStart:
        // A start that arrives while a request is under way is dropped.
        if (state_ == kIdle) StartRequest(command.value1, command.value2, command.value3);
        break;
      case kCommandSetLength:
        // Length and go are taken only in the window after the header block was reported; at any
        // other time they are dropped.
        if (awaitingGo_) SetLength(command.value1);
        break;
      case kCommandGo:
        if (!awaitingGo_) break;
        // A zero value1 records no permission and does not start the body, so the connection keeps
        // waiting after the header block.
        owner_.go = command.value1 ? HttpConnectionSlot::kGoMark : 0;
        if (owner_.go) StartBody();
        break;
      default:
        break;
    }
  }
}

void HttpConnection::StartRequest(uint32_t start, uint32_t end, uint32_t kind) {
  // The range is inclusive: start 100 and end 199 give a length of 100. An end of 0 leaves
  // pieceLength_ unchanged.
  if (end != 0) pieceLength_ = end - start + 1;
  received_ = 0;
  pieceStart_ = start;
  pieceEnd_ = end;
  kind_ = kind;
  pieceOpen_ = true;
  owner_.go = 0;  // every answer waits for the manager's decision
  lengthKnown_ = false;
  partial_ = false;
  // The redirect count starts again for every piece.
  redirects_ = 0;
  // SetTarget has already reported its failure through Fail.
  if (!SetTarget(owner_.owner.Url())) return;
  Connect();
  // Armed once per request; OnIdleTimer re-arms it while activity continues.
  ArmIdleTimer();
}

bool HttpConnection::SetTarget(const std::string& url) {
  const UrlPartsA parts = SplitUrlA(url);
  // The scheme comparison ignores case; any scheme other than http or https fails before anything
  // is resolved.
  if (CompareNoCaseA(parts.scheme, "http") != 0 && CompareNoCaseA(parts.scheme, "https") != 0) {
    Fail(kMessageResolveFailed, 0, Reason(reasons::kHttpNotHttp, url));
    return false;
  }
  if (parts.host.empty()) {
    Fail(kMessageResolveFailed, 0, Reason(reasons::kHttpNoHost, url));
    return false;
  }
  url_ = url;
  scheme_ = parts.scheme;
  host_ = parts.host;
  port_ = parts.port;
  user_ = parts.user;
  password_ = parts.password;
  std::string path = parts.path;
  // The path is always sent with a leading '/', and the query is encoded separately and appended
  // after '?'.
  requestTarget_ = "/" + UrlEncodeA(path);
  if (!parts.query.empty()) {
    std::string query = parts.query;
    requestTarget_ += "?" + UrlEncodeA(query);
  }
  return true;
}

void HttpConnection::Connect() {
  boost::asio::ssl::context* tls = nullptr;
  // Only https needs the owner's TLS context; when there is none, the owner's stated reason ends
  // the request.
  if (CompareNoCaseA(scheme_, "https") == 0) {
    std::string why;
    tls = owner_.owner.TlsContext(why);
    if (!tls) return Fail(kMessageTransferFailed, 0, why);
  }
  // Every connect, including one after a redirect, makes a new Exchange, so completions captured
  // for an older one see a mismatch and stop.
  exchange_ = std::make_shared<Exchange>(io_, tls, host_);
  Touch();
  state_ = kResolving;
  lookup_ = HostLookup::Start(io_, host_, port_,
                              [this, ex = exchange_](const std::string& error, const HostLookup::Endpoints& found) {
                                OnResolved(ex, error, found);
                              });
}

template <const ReasonCode& what>
bool HttpConnection::Proceed(const ExchangePtr& ex, const boost::system::error_code& error, uint32_t code) {
  // This is the shared gate for async completions. A stale exchange returns false silently, an
  // error fails with the reason template what, and anything else counts as activity.
  if (ex != exchange_) return false;
  if (error) {
    Fail(code, 0, Reason<what>(host_, NetworkError(error)));
    return false;
  }
  Touch();
  return true;
}

void HttpConnection::OnResolved(const ExchangePtr& ex, const std::string& error,
                                const HostLookup::Endpoints& endpoints) {
  if (ex != exchange_) return;
  lookup_.reset();
  if (!error.empty())
    return Fail(kMessageResolveFailed, 0, Reason(reasons::kHttpCannotFindServer, host_, NestedReason{error}));
  Touch();
  state_ = kConnecting;
  ex->endpoints = endpoints;
  ex->nextEndpoint = 0;
  // host_not_found is the error reported if the endpoint list turns out to be empty.
  ConnectNext(ex, boost::asio::error::host_not_found);
}

void HttpConnection::ConnectNext(const ExchangePtr& ex, const boost::system::error_code& lastError) {
  // Every endpoint has been tried; the last endpoint's error is reported as the cause.
  if (ex->nextEndpoint == ex->endpoints.size()) {
    // The cause first: it is what a user looks for ("connection refused").
    Fail(kMessageTransferFailed, 0, Reason(reasons::kHttpCannotConnect, NetworkError(lastError), host_, port_));
    return;
  }
  // The index advances before connecting, so each failure moves on to the next address.
  const boost::asio::ip::tcp::endpoint endpoint = ex->endpoints[ex->nextEndpoint++];
  boost::asio::ip::tcp::socket& socket = ex->stream.Socket();
  boost::system::error_code error;
  // Closes the previous attempt's socket; an error from closing is ignored.
  socket.close(error);
  // Opened here rather than by asio so that no child process inherits it.
  const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return ConnectNext(ex, boost::system::error_code(errno, boost::system::system_category()));
  socket.assign(endpoint.protocol(), fd, error);
  // If assign failed, the descriptor still belongs to this code, so it is closed here before the
  // next endpoint is tried.
  if (error) {
    ::close(fd);
    return ConnectNext(ex, error);
  }
  // After the TCP connect comes the stream's handshake; WriteRequest reports any handshake error
  // as a TLS failure.
  socket.async_connect(endpoint, [this, ex](const boost::system::error_code& e) {
    if (ex != exchange_) return;
    if (e) return ConnectNext(ex, e);
    Touch();
    ex->stream.AsyncHandshake([this, ex](const boost::system::error_code& h) { WriteRequest(ex, h); });
  });
}

void HttpConnection::WriteRequest(const ExchangePtr& ex, const boost::system::error_code& error) {
  if (!Proceed<reasons::kHttpTlsFailed>(ex, error, kMessageTransferFailed)) return;
  // The state is set before the write, so a timeout while writing or waiting is reported as a
  // response failure.
  state_ = kAwaitingHead;
  // The request is kept in the exchange because the async write needs its buffer to outlive this
  // call.
  ex->request = ComposeRequest();
  ex->stream.AsyncWrite(boost::asio::buffer(ex->request),
                        [this, ex](const boost::system::error_code& e, size_t) { OnRequestWritten(ex, e); });
}

std::string HttpConnection::ComposeRequest() const {
  std::string request = "GET " + requestTarget_ + " HTTP/1.1\r\n";
  request += "Host: " + host_ + "\r\n";
  request += "Cache-Control: no-cache\r\n";
  request += "Accept: */*\r\n";
  if (const std::string& agent = owner_.owner.UserAgent(); !agent.empty()) request += "User-Agent: " + agent + "\r\n";
  request += fmt::format("Accept-Encoding: {}\r\n", AcceptEncoding(kind_));
  // Only whole requests omit Range; probes and ranged requests send it. An end of 0 gives an open
  // range such as "bytes=100-".
  if (kind_ != kRequestWhole) {
    request += pieceEnd_ == 0 ? fmt::format("Range: bytes={}-\r\n", pieceStart_)
                              : fmt::format("Range: bytes={}-{}\r\n", pieceStart_, pieceEnd_);
  }
  request += "Connection: Keep-Alive\r\n";
  // Basic credentials are sent when the user or the password is non-empty, as base64 of
  // "user:password".
  if (!user_.empty() || !password_.empty()) {
    const std::string credentials = user_ + ":" + password_;
    request += "Authorization: Basic " + Base64Encode(credentials.data(), credentials.size()) + "\r\n";
  }
  request += "\r\n";
  return request;
}

void HttpConnection::OnRequestWritten(const ExchangePtr& ex, const boost::system::error_code& error) {
  if (!Proceed<reasons::kHttpCannotSend>(ex, error, kMessageTransferFailed)) return;
  ReadHead(ex);
}

void HttpConnection::ReadHead(const ExchangePtr& ex) {
  ex->buffer.resize(4096);
  ex->stream.AsyncReadSome(boost::asio::buffer(ex->buffer), [this, ex](const boost::system::error_code& e,
                                                                        size_t count) { OnHeadBytes(ex, e, count); });
}

void HttpConnection::OnHeadBytes(const ExchangePtr& ex, const boost::system::error_code& error, size_t count) {
  if (ex != exchange_) return;
  if (error) {
    Fail(kMessageResponseFailed, 0,
         IsEndOfStream(error) ? Reason(reasons::kHttpClosedWithoutAnswer, host_)
                              : Reason(reasons::kHttpNoAnswer, host_, NetworkError(error)));
    return;
  }
  Touch();
  // The header block may span several reads, so bytes accumulate in head.
  ex->head.append(reinterpret_cast<const char*>(ex->buffer.data()), count);
  for (;;) {
    const size_t end = FindHeadEnd(ex->head);
    // An end of 0 means no complete block yet, so more is read.
    if (end == 0) break;
    const HttpResponseHead head = ParseResponseHead(std::string_view(ex->head).substr(0, end));
    ex->head.erase(0, end);
    // An interim answer (100 Continue, 103 Early Hints) precedes the real one.
    if (head.status >= 100 && head.status <= 199 && head.status != 101) continue;
    // Bytes after the block are the first body bytes; they wait in pending until the go command.
    ex->pending.assign(ex->head.begin(), ex->head.end());
    ex->head.clear();
    OnHeaders(ex, head);
    return;
  }
  // The limit applies only when no complete block was found, so a 64 KiB head that ends in this
  // read still passes.
  if (ex->head.size() > kMaxHead) {
    Fail(kMessageResponseFailed, 0, Reason(reasons::kHttpHeadTooLarge, host_, kMaxHead));
    return;
  }
  ReadHead(ex);
}

void HttpConnection::OnHeaders(const ExchangePtr& ex, const HttpResponseHead& head) {
  Touch();
  // Any Location header causes a redirect, whatever the status.
  if (!head.location.empty()) return Redirect(head);

  HttpResponseHead answer = head;
  // An empty resource cannot satisfy "bytes=0-": the server says so with 416
  // and "bytes */0". That is an answer: zero bytes.
  const bool emptyResource = head.status == 416 && pieceStart_ == 0 && head.contentRange &&
                             !head.contentRange->hasSpan && head.contentRange->total == 0u;
  if (emptyResource) {
    answer.status = 200;
    answer.contentRange.reset();
    answer.contentLength = 0;
    answer.chunked = false;
  }
  // Only statuses 200 through 206 go on; any other status is reported with its number.
  if (answer.status < 200 || answer.status > 206) {
    Fail(kMessageResponseFailed, answer.status, RefusalReason(answer.status));
    return;
  }
  if (!answer.fault.empty()) {
    Fail(kMessageUnusable, 0, answer.fault);
    return;
  }
  bool partial = false;
  bool lengthKnown = false;
  uint64_t total = 0;
  if (!AcceptAnswer(answer, partial, lengthKnown, total)) return;

  // Chunked framing wins over Content-Length. A 204 or 205 without a length has an empty body, and
  // anything else runs until the connection closes.
  if (answer.chunked) {
    ex->framing = Framing::kChunked;
  } else if (answer.contentLength) {
    ex->framing = Framing::kLength;
    ex->lengthLeft = *answer.contentLength;
  } else if (answer.status == 204 || answer.status == 205) {
    ex->framing = Framing::kLength;
    ex->lengthLeft = 0;
  } else {
    ex->framing = Framing::kUntilClose;
  }
  partial_ = partial;
  lengthKnown_ = lengthKnown;
  ReportHead(answer, partial, lengthKnown, total);
  // From here on, the connection waits for kCommandSetLength and kCommandGo.
  awaitingGo_ = true;
}

void HttpConnection::Redirect(const HttpResponseHead& head) {
  // With maxRedirects 5, the sixth Location of one piece fails.
  if (++redirects_ > owner_.owner.GetSettings().maxRedirects) {
    Fail(kMessageResponseFailed, head.status, Reason(reasons::kHttpTooManyRedirects, owner_.owner.Url()));
    return;
  }
  // A relative Location is resolved against the URL that answered, not the caller's original.
  const std::string target = ResolveUrlReference(url_, head.location);
  // The old exchange is closed and dropped, so its pending handlers find themselves stale.
  exchange_->stream.Close();
  exchange_.reset();
  if (!SetTarget(target)) return;
  Connect();
}

bool HttpConnection::AcceptAnswer(const HttpResponseHead& head, bool& partial, bool& lengthKnown, uint64_t& total) {
  partial = head.status == 206;
  // The checks run in order. A ranged request must get 206. Any 206 must state a span starting at
  // pieceStart_. A ranged 206 must give a total and end no later than pieceEnd_. The coding must
  // match the kind. The third check can use range because the second already proved it present.
  const bool ranged = kind_ >= kRequestRangeIdentity;
  const std::optional<ContentRange>& range = head.contentRange;
  std::string mismatch;
  if (ranged && !partial) {
    mismatch = Reason(reasons::kHttpRangeAnsweredWith, head.status, url_);
  } else if (partial && (!range || !range->hasSpan || range->first != pieceStart_)) {
    mismatch = Reason(reasons::kHttpOtherRange, url_);
  } else if (ranged && (!range->total || (pieceEnd_ != 0 && range->last > pieceEnd_))) {
    mismatch = Reason(reasons::kHttpOtherRange, url_);
  } else if (ranged && head.coding != ExpectedCoding(kind_)) {
    mismatch = Reason(reasons::kHttpEncodingChanged, url_);
  }
  if (!mismatch.empty()) {
    Fail(kMessageRangeMismatch, 0, mismatch);
    return false;
  }
  lengthKnown = partial ? range->total.has_value() : head.contentLength.has_value();
  total = !lengthKnown ? 0 : partial ? *range->total : *head.contentLength;
  if (total > kMaxSize) {
    Fail(kMessageUnusable, 0, Reason(reasons::kHttpTooLargeOf, url_, total));
    return false;
  }
  return true;
}

void HttpConnection::ReportHead(const HttpResponseHead& head, bool partial, bool lengthKnown, uint64_t total) {
  // Posted in this order: the answer, Last-Modified, the encoding, then the length.
  Post(kMessageAnswer, partial ? 1 : 0);
  if (!head.lastModified.empty()) {
    // A parsed time of 0 is not posted; any other time is sent as its low 32 bits.
    if (const int64_t time = ParseHttpTime(head.lastModified); time != 0) {
      Post(kMessageLastModified, static_cast<uint32_t>(time));
    }
  }
  const bool compressed = head.coding != ContentCoding::kIdentity;
  if (compressed || head.chunked) {
    Post(kMessageEncoding, compressed ? 1 : 0, head.chunked ? 1 : 0, RangeKindOf(head.coding));
  }
  // value2 is 1 when the length is unknown. total fits in 32 bits because AcceptAnswer refused
  // anything larger.
  Post(kMessageLength, static_cast<uint32_t>(total), lengthKnown ? 0 : 1);
}

void HttpConnection::SetLength(uint32_t length) {
  pieceLength_ = length;
  pieceEnd_ = length - 1;
  Touch();
  // Nothing was received before the go-ahead, so only an empty piece is
  // already complete here.
  if (lengthKnown_ && received_ >= pieceLength_) FinishPiece(true);
}

void HttpConnection::StartBody() {
  // Clearing this makes any later SetLength or Go for this answer be ignored.
  awaitingGo_ = false;
  Touch();
  state_ = kReadingBody;
  const ExchangePtr ex = exchange_;
  ex->buffer.resize(kReadSize);
  // pending is moved out so that those bytes are consumed only once.
  std::vector<uint8_t> first = std::move(ex->pending);
  // A false return means the piece ended or failed, and either way the connection was closed.
  if (!first.empty() && !ConsumeBody(first.data(), first.size())) return;
  // The body may have ended within the first bytes (or be empty).
  if (ex != exchange_) return;
  // Reached only with no pending bytes, when the length was 0 from the start (Content-Length 0, or
  // a 204 or 205).
  if (ex->framing == Framing::kLength && ex->lengthLeft == 0) return FinishPiece(true);
  ReadBody(ex);
}

void HttpConnection::ReadBody(const ExchangePtr& ex) {
  ex->stream.AsyncReadSome(boost::asio::buffer(ex->buffer), [this, ex](const boost::system::error_code& e,
                                                                        size_t count) { OnBody(ex, e, count); });
}

void HttpConnection::OnBody(const ExchangePtr& ex, const boost::system::error_code& error, size_t count) {
  if (ex != exchange_) return;
  // A read of zero bytes without an error is treated like the peer closing the connection.
  if (IsEndOfStream(error) || (!error && count == 0)) {
    Touch();
    // Only a body that runs until the connection closes ends properly here.
    const bool complete = ex->framing == Framing::kUntilClose;
    if (!complete) owner_.owner.NoteError(Reason(reasons::kHttpClosedEarly, host_));
    FinishPiece(complete);
    return;
  }
  if (error) {
    Fail(kMessageTransferFailed, 0, Reason(reasons::kHttpBroke, host_, NetworkError(error)));
    return;
  }
  Touch();
  state_ = kReadingBody;
  // True asks for the next read; false means the piece is finished.
  if (ConsumeBody(ex->buffer.data(), count)) ReadBody(ex);
}

bool HttpConnection::ConsumeBody(uint8_t* data, size_t count) {
  size_t body = count;
  bool ended = false;
  // body becomes how many of the count bytes are body. Chunked decoding compacts the bytes in
  // place. With a length, lengthLeft 10 and count 25 give 10 body bytes and the end of the body,
  // and the other 15 are dropped.
  switch (exchange_->framing) {
    case Framing::kChunked: {
      size_t consumed = 0;
      const ChunkedDecoder::Status status = exchange_->chunks.Decode(data, count, body, consumed);
      if (status == ChunkedDecoder::Status::kBad) {
        Fail(kMessageTransferFailed, 0, exchange_->chunks.Fault());
        return false;
      }
      ended = status == ChunkedDecoder::Status::kDone;
      break;
    }
    case Framing::kLength:
      body = static_cast<size_t>(std::min<uint64_t>(count, exchange_->lengthLeft));
      exchange_->lengthLeft -= body;
      ended = exchange_->lengthLeft == 0;
      break;
    case Framing::kUntilClose:
      break;
  }
  // The last bytes are written before the piece is finished.
  if (!Deliver(data, body)) return false;
  if (!ended) return true;
  FinishPiece(true);
  // Returns false so that the caller does not issue another read.
  return false;
}

bool HttpConnection::Deliver(const uint8_t* data, size_t count) {
  if (count == 0) return true;
  // The manager has not let this connection write: the bytes go nowhere.
  if (owner_.go == 0) return true;
  if (lengthKnown_) {
    // Writes are capped at the piece's end: pieceLength_ 100, received_ 90 and count 25 write 10
    // bytes, and the piece then finishes complete.
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(count, pieceLength_ - received_));
    // A refused write ends the piece as incomplete.
    if (!owner_.owner.WritePiece(owner_, pieceStart_ + received_, data, take)) {
      FinishPiece(false);
      return false;
    }
    received_ += take;
    if (received_ < pieceLength_) return true;
    // Bytes beyond the piece belong to another connection (or to nobody).
    FinishPiece(true);
    return false;
  }
  // With the length unknown, the offset is bounded by kMaxSize. The sum is widened to 64 bits so
  // it cannot wrap: a start of 0xFFFFFF00 plus 0x200 bytes is refused.
  if (uint64_t{pieceStart_} + received_ + count > kMaxSize) {
    Fail(kMessageUnusable, 0, Reason(reasons::kHttpTooLarge, url_));
    return false;
  }
  if (!owner_.owner.WritePiece(owner_, pieceStart_ + received_, data, static_cast<uint32_t>(count))) {
    FinishPiece(false);
    return false;
  }
  received_ += static_cast<uint32_t>(count);
  return true;
}

void HttpConnection::FinishPiece(bool complete) {
  // The connection is closed in every case; kMessageDone is posted only when a piece is open, and
  // pieceOpen_ is cleared first so that at most one is posted.
  Close();
  if (!pieceOpen_) return;
  pieceOpen_ = false;
  Post(kMessageDone, complete ? 1 : 0);
}

void HttpConnection::Fail(uint32_t code, uint32_t value2, const std::string& reason) {
  owner_.owner.NoteError(reason);
  // state_ is posted before Close resets it to idle, so value1 tells which stage failed.
  Post(code, state_, value2);
  Close();
}

void HttpConnection::Close() {
  awaitingGo_ = false;
  // Raising the token makes a timer completion that is already queued find a mismatch and do
  // nothing.
  ++timerToken_;
  idleTimer_.cancel();
  // With nothing open, Close returns without touching the activity time.
  if (state_ == kIdle && !exchange_) return;
  // Cancelling the lookup drops a late answer from its thread.
  if (lookup_) lookup_->Cancel();
  lookup_.reset();
  if (exchange_) exchange_->stream.Close();
  exchange_.reset();
  state_ = kIdle;
  Touch();
}

void HttpConnection::Post(uint32_t code, uint32_t value1, uint32_t value2, uint32_t value3) {
  // sender is left 0 in the message passed to the owner's PostFromSlot.
  owner_.owner.PostFromSlot(owner_, {code, 0, value1, value2, value3});
}

void HttpConnection::Touch() { lastActivity_ = TickCountMs(); }

void HttpConnection::ArmIdleTimer() {
  // Due counts from the last activity, not from arming; a due time already past gives a zero wait.
  const int64_t due = lastActivity_ + owner_.owner.GetSettings().connectionIdleMs;
  idleTimer_.expires_after(std::chrono::milliseconds(std::max<int64_t>(due - TickCountMs(), 0)));
  // Only the latest arming acts, and a cancelled wait arrives with an error and is ignored.
  idleTimer_.async_wait([this, token = ++timerToken_](const boost::system::error_code& error) {
    if (!error && token == timerToken_) OnIdleTimer();
  });
}

void HttpConnection::OnIdleTimer() {
  if (state_ == kIdle) return;
  const uint32_t limit = owner_.owner.GetSettings().connectionIdleMs;
  // With a limit of 30000 ms and the last activity 10000 ms ago, the timer is re-armed for 20000
  // ms.
  if (TickCountMs() - lastActivity_ < limit) return ArmIdleTimer();
  const std::string reason = Reason(reasons::kHttpTimedOut, host_, limit);
  // The stage picks the message code; connecting, the handshake and the body all count as transfer
  // failures.
  switch (state_.load()) {
    case kResolving: return Fail(kMessageResolveFailed, 0, reason);
    case kAwaitingHead: return Fail(kMessageResponseFailed, 0, reason);
    default: return Fail(kMessageTransferFailed, 0, reason);
  }
}
