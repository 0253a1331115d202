/*
 * Drives a segmented HTTP download from a manager thread that owns a set of connection slots, each
 * with an HttpConnection on its own thread. Start checks the URL, the user agent and the output,
 * then launches ManagerThread, which creates the slots and runs MessageLoop. Connections report
 * through PostFromSlot into messages_, and the manager answers with commands through SendCommand.
 * The first connection probes the file, and its length and range support decide whether the file
 * is split into pieces (Segment) or fetched whole (KeepSingle). Connections store body bytes
 * directly through WritePiece under dataLock_, and the progress and stall checks share those
 * counters. Restart, Finish and Abort all close the busy slots and then wait for their
 * kMessageDone reports.
 */
#include "common/http/HttpDownloader.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "common/http/TickCount.h"
#include "common/reason/CommonReasons.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/SystemInfo.h"
#include "common/text/CodePage.h"
#include "common/text/TextTrim.h"

namespace {

// Length of one speed-measuring window; WritePiece and UpdateSpeed push one sample each time a
// window runs out.
constexpr int64_t kSpeedWindowMs = 1000;

// Answers that asking again does not change: the request itself is refused.
bool IsFinalRefusal(uint32_t status) {
  // Covers 4xx statuses except 408, 425 and 429, which ask the client to wait or try later. Handle
  // aborts the whole download on these and treats any other failed response like a transfer
  // failure.
  return status >= 400 && status <= 499 && status != 408 && status != 425 && status != 429;
}

// Why writing to stream failed, said as a reason of code (one without the
// stream's own reason, one with it).
template <const ReasonCode& plain, const ReasonCode& with>
std::string StreamError(const KaIStream& stream) {
  // Only file streams keep a last error; any other stream gets the plain reason.
  const auto* file = dynamic_cast<const KaBaseFileStream*>(&stream);
  return file && !file->LastError().empty() ? Reason<with>(NestedReason{file->LastError()}) : Reason<plain>();
}

}  // namespace

HttpDownloader::HttpDownloader() = default;

HttpDownloader::~HttpDownloader() { Stop(); }

bool HttpDownloader::Start(const char16_t* url, const char16_t* userAgent) {
  // A second start while the manager runs is refused. Otherwise the previous manager thread, which
  // may still be finishing, is joined before any state is reset.
  if (IsRunning()) return false;
  WaitForManager();
  {
    std::lock_guard lock(dataLock_);
    ResetCounters();
    succeeded_ = 0;
    retryCount_ = 0;
    writeFailed_ = false;
    lastError_.clear();
  }
  if (!url) {
    NoteError(Reason(reasons::kDownloadNoUrl));
    return false;
  }
  // The URL is trimmed on both sides before its length is checked, so a URL of fewer than six
  // characters after trimming is refused.
  std::u16string text(url);
  TrimLeftW(TrimRightW(text));
  std::string why;
  if (text.size() < 6) {
    NoteError(Reason(reasons::kDownloadUrlTooShort));
    return false;
  }
  // AssignAnsiString fills why when the text cannot be converted, and that reason is nested into
  // the error.
  if (!AssignAnsiString(url_, text, &why)) {
    NoteError(Reason(reasons::kDownloadBadUrl, NestedReason{why}));
    return false;
  }
  // Without a user agent of the caller's, the system's; when even that is
  // missing, none is sent.
  std::u16string agent;
  if (userAgent) {
    agent = userAgent;
  } else if (!GetUserAgent(agent)) {
    agent.clear();
  }
  userAgent_.clear();
  if (!AssignAnsiString(userAgent_, agent, &why)) {
    NoteError(Reason(reasons::kDownloadBadAgent, NestedReason{why}));
    return false;
  }
  // With an output path, bytes go to a temporary file that PlaceOutputFile installs at the path on
  // success; otherwise the stream given to SetOutputStream is used.
  if (!outputPath_.empty() && !OpenOutputFile()) return false;
  if (!output_ || !output_->Open()) {
    NoteError(output_ ? StreamError<reasons::kDownloadNoOutput, reasons::kDownloadOutputNotOpened>(*output_)
                      : Reason(reasons::kDownloadNoOutput));
    // Removes the temporary file when an output path was set, and does nothing to a caller's
    // stream.
    DropOutputFile();
    return false;
  }
  // Set before the manager thread exists, so SetOutputStream and SetOutputFile refuse changes from
  // here on.
  stateWord_ = kRunning;
  {
    std::lock_guard lock(messageLock_);
    messages_.clear();
  }
  action_ = Action::kNone;
  restartCount_ = 0;
  restartAt_ = 0;
  pending_.clear();
  singleOnly_ = false;
  completed_ = false;
  aborted_ = false;
  // The start message is queued before the thread is launched, so it is the first thing
  // MessageLoop handles.
  Post({kMessageStart});
  // Held while managerThread_ is assigned, so WaitForManager cannot join the thread object at the
  // same moment.
  std::lock_guard join(managerJoinLock_);
  managerThread_ = std::thread(&HttpDownloader::ManagerThread, this);
  return true;
}

boost::asio::ssl::context* HttpDownloader::TlsContext(std::string& why) {
  std::lock_guard lock(tlsLock_);
  // The context is built once per run and shared by every connection. ManagerThread drops it at
  // the end, so the next run reads settings_ again.
  if (tls_) return tls_.get();
  try {
    auto tls = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    tls->set_default_verify_paths();
    if (!settings_.extraCaFile.empty()) tls->load_verify_file(settings_.extraCaFile);
    tls_ = std::move(tls);
  } catch (const boost::system::system_error& e) {
    // On failure tls_ stays null, so the returned null signals the failure and why holds the
    // reason; a later call tries again.
    why = Reason(reasons::kHttpTlsSetup, e.what());
  }
  return tls_.get();
}

bool HttpDownloader::OpenOutputFile() {
  std::lock_guard lock(dataLock_);
  if (!outputTemp_.Create(outputPath_)) {
    lastError_ = outputTemp_.LastError();
    return false;
  }
  output_ = std::make_shared<KaFileStream>(outputTemp_.Path(), 0);
  return true;
}

bool HttpDownloader::PlaceOutputFile() {
  std::lock_guard lock(dataLock_);
  // Only reached with an output path, where OpenOutputFile made output_ as a KaFileStream.
  auto& file = static_cast<KaBaseFileStream&>(*output_);
  // The data is synced and the file closed before the file is moved into place.
  if (!file.Sync() || !file.Close()) {
    lastError_ = Reason(reasons::kDownloadCannotStoreFile, NestedReason{file.LastError()});
    return false;
  }
  if (!InstallTempFile(outputTemp_, outputPath_, lastError_)) return false;
  output_.reset();
  return true;
}

void HttpDownloader::DropOutputFile() {
  if (outputPath_.empty()) return;
  std::lock_guard lock(dataLock_);
  output_.reset();
  outputTemp_.Remove();
}

void HttpDownloader::Post(const DownloaderMessage& message) {
  {
    std::lock_guard lock(messageLock_);
    messages_.push_back(message);
  }
  messageReady_.notify_one();
}

void HttpDownloader::PostFromSlot(HttpConnectionSlot& slot, DownloaderMessage message) {
  // Stamps the slot id so Handle can find the slot; a message from a slot destroyed in the
  // meantime is dropped there.
  message.sender = slot.id;
  Post(message);
}

void HttpDownloader::Stop() {
  // Stop is a message handled on the manager thread in turn; the caller then blocks until that
  // thread has ended.
  if (IsRunning()) Post({kMessageStop});
  WaitForManager();
}

void HttpDownloader::WaitForManager() {
  std::lock_guard lock(managerJoinLock_);
  if (managerThread_.joinable()) managerThread_.join();
}

void HttpDownloader::GetProgress(uint32_t* downloaded, uint32_t* total, uint32_t* bytesPerSecond,
                                 uint32_t* elapsedSeconds) const {
  if (downloaded) *downloaded = downloaded_;
  if (total) *total = total_;
  if (bytesPerSecond) *bytesPerSecond = bytesPerSecond_;
  // The counters are read without dataLock_, and elapsed time runs from the start of the current
  // run, which ResetCounters sets.
  if (elapsedSeconds) *elapsedSeconds = static_cast<uint32_t>((TickCountMs() - startTick_) / 1000);
}

std::string HttpDownloader::LastError() const {
  std::lock_guard lock(dataLock_);
  return lastError_;
}

bool HttpDownloader::SetOutputStream(std::shared_ptr<KaIStream> output) {
  if (stateWord_ != 0) return false;
  std::lock_guard lock(dataLock_);
  output_ = std::move(output);
  outputPath_.clear();
  return true;
}

bool HttpDownloader::SetOutputFile(const std::u16string& path) {
  if (stateWord_ != 0 || path.empty()) return false;
  std::lock_guard lock(dataLock_);
  output_.reset();
  outputPath_ = path;
  return true;
}

bool HttpDownloader::SetConnectionCount(uint32_t count) {
  if (IsRunning() || count == 0) return false;
  connectionCount_ = count;
  return true;
}

bool HttpDownloader::SetSettings(const Settings& settings) {
  if (IsRunning()) return false;
  settings_ = settings;
  return true;
}

bool HttpDownloader::WritePiece(HttpConnectionSlot& slot, uint32_t offset, const uint8_t* bytes, uint32_t count) {
  std::lock_guard lock(dataLock_);
  // After the first failed store, every later write from any connection is refused, and only that
  // first failure posts the stop.
  if (writeFailed_) return false;
  if (!Store(offset, bytes, count)) {
    writeFailed_ = true;
    Post({kMessageStop});
    return false;
  }
  const int64_t now = TickCountMs();
  lastDataTick_ = now;
  // Incoming data clears the stall retry count that CheckStall raises.
  retryCount_ = 0;
  // The first bytes of a run open a fresh speed window.
  if (downloaded_ == 0) windowStart_ = now;
  downloaded_ += count;
  // Once more than a second has passed since the window opened, the finished window becomes a
  // sample and this write opens the next window. The speed is the sum of the samples divided by
  // the sample container's capacity.
  if (now - windowStart_ > kSpeedWindowMs) {
    windowStart_ = now;
    previousWindowBytes_ = currentWindowBytes_;
    currentWindowBytes_ = count;
    speedSamples_.push_back(previousWindowBytes_);
    bytesPerSecond_ = std::accumulate(speedSamples_.begin(), speedSamples_.end(), 0ull) / speedSamples_.capacity();
  } else {
    currentWindowBytes_ += count;
  }
  // OnDone compares this count with pieceLength to tell a complete piece from one that must be
  // retried.
  slot.bytesWritten += count;
  return true;
}

bool HttpDownloader::Store(uint32_t offset, const uint8_t* bytes, uint32_t count) {
  const auto tooLarge = [this] { return Reason(reasons::kDownloadTooLarge, settings_.maxOutputSize); };
  if (!HasBits(kCompressed)) {
    // Checked in 64 bits so offset plus count cannot wrap; for example, offset 4294967000 plus
    // count 1000 is compared as 4294968000.
    if (uint64_t{offset} + count > settings_.maxOutputSize) {
      lastError_ = tooLarge();
      return false;
    }
    if (output_->Seek(offset, kSeekBegin) && output_->Write(bytes, count)) return true;
    lastError_ = StreamError<reasons::kDownloadCannotStore, reasons::kDownloadCannotStoreWhy>(*output_);
    return false;
  }
  // One connection delivers a compressed body, in order.
  if (offset != compressedFed_) {
    lastError_ = Reason(reasons::kDownloadOutOfOrder);
    return false;
  }
  compressedFed_ += count;
  std::string why;
  // The inflater calls this for each run of decoded bytes. The size limit applies to decoded
  // bytes, and the first refusal leaves its reason in why.
  const auto store = [&](const uint8_t* decoded, size_t size) {
    if (decodedSize_ + size > settings_.maxOutputSize) {
      why = tooLarge();
      return false;
    }
    if (!output_->Write(decoded, static_cast<uint32_t>(size))) {
      why = StreamError<reasons::kDownloadCannotStore, reasons::kDownloadCannotStoreWhy>(*output_);
      return false;
    }
    decodedSize_ += size;
    return true;
  };
  if (inflater_.Feed(bytes, count, store)) return true;
  // An empty why means the inflater itself failed on the data, not the store callback.
  lastError_ = why.empty() ? inflater_.Fault() : why;
  return false;
}

void HttpDownloader::NoteError(const std::string& reason) {
  std::lock_guard lock(dataLock_);
  lastError_ = reason;
}

// ---------------------------------------------------------------------------
// The manager thread.

void HttpDownloader::ManagerThread() {
  {
    std::lock_guard lock(slotLock_);
    // Called under slotLock_, which CreateSlot does not take itself.
    for (uint32_t i = 0; i < connectionCount_; ++i) CreateSlot();
  }
  MessageLoop();
  {
    std::lock_guard lock(messageLock_);
    messages_.clear();
  }
  // A run counts as done only when Finish marked it complete, every byte of a known length
  // arrived, and the output was flushed (for compressed bodies, also fully inflated).
  bool ok = completed_ && (!HasBits(kLengthKnown) || downloaded_ == total_) && FinishOutput();
  if (!outputPath_.empty()) {
    ok = ok && PlaceOutputFile();
    if (!ok) DropOutputFile();
  }
  {
    std::lock_guard lock(dataLock_);
    if (ok) {
      lastError_.clear();
    } else if (!aborted_ && !writeFailed_ && !completed_) {
      lastError_ = Reason(reasons::kDownloadStopped);
    }
    succeeded_ = ok ? 1 : 0;
    lastDataTick_ = 0;
    retryCount_ = 0;
    previousWindowBytes_ = 0;
    currentWindowBytes_ = 0;
    speedSamples_.clear();
  }
  {
    std::lock_guard lock(tlsLock_);
    tls_.reset();
  }
  // Cleared only after the output is placed and the error is set, so the output setters accept
  // changes only once the results are final.
  stateWord_ = 0;
}

void HttpDownloader::MessageLoop() {
  for (;;) {
    // NextWake returns an absolute tick in milliseconds, which is read here as a steady_clock time
    // point.
    const auto wake = std::chrono::steady_clock::time_point(std::chrono::milliseconds(NextWake()));
    // Everything queued is handled in one turn: the pieces of a run report at
    // the same moments, and none of them should wait for the others' turns.
    std::deque<DownloaderMessage> batch;
    {
      std::unique_lock lock(messageLock_);
      // Returns on a message or when the wake time passes, so the timed work below runs even when
      // no message arrives.
      messageReady_.wait_until(lock, wake, [this] { return !messages_.empty(); });
      batch.swap(messages_);
    }
    for (const DownloaderMessage& message : batch) {
      // Only OnStop returns false, and only once every slot is gone; the loop then ends.
      if (Handle(message)) continue;
      return;
    }
    // A restart begins once its pause has passed and every connection has reported kMessageDone.
    if (action_ == Action::kRestarting && TickCountMs() >= restartAt_ && AllSlotsIdle()) OnStart();
    // Retries and stall checks run only while no restart or stop is under way.
    if (action_ == Action::kNone) {
      StartDueRetries();
      CheckStall();
    }
    UpdateSpeed();
  }
}

int64_t HttpDownloader::NextWake() {
  int64_t wake = 0;
  {
    std::lock_guard lock(dataLock_);
    wake = windowStart_ + kSpeedWindowMs + 1;
    // For example, with the window opened at tick 5000, data last seen at 4800 and stallMs 30000,
    // the wake is min(6001, 34801) = 6001.
    if (action_ == Action::kNone) wake = std::min<int64_t>(wake, lastDataTick_ + settings_.stallMs + 1);
  }
  // A restart that is due waits for the connections' reports, which wake
  // the loop themselves.
  if (action_ == Action::kRestarting && restartAt_ > TickCountMs()) wake = std::min(wake, restartAt_);
  std::lock_guard lock(slotLock_);
  for (const auto& slot : slots_) {
    if (slot->retryAt != 0) wake = std::min(wake, slot->retryAt);
  }
  return wake;
}

bool HttpDownloader::Handle(const DownloaderMessage& message) {
  if (message.code == kMessageStart) return OnStart();
  if (message.code == kMessageStop) return OnStop();
  // Messages from connections need a live slot; one from a slot destroyed since it was sent is
  // ignored.
  HttpConnectionSlot* slot = FindSlot(message.sender);
  if (!slot) return true;
  switch (message.code) {
    case kMessageDone:
      OnDone(message, *slot);
      break;
    case kMessageAnswer:
      // Only the first answer of a run counts, so later connections cannot change the range
      // support.
      if (action_ != Action::kNone || HasBits(kAnswered)) break;
      SetBits(kAnswered);
      message.value1 ? SetBits(kRanges) : ClearBits(kRanges);
      break;
    case kMessageLastModified:
      if (action_ != Action::kNone || HasBits(kModifiedTaken)) break;
      SetBits(kModifiedTaken);
      lastModified_ = static_cast<int32_t>(message.value1);
      break;
    case kMessageLength:
      OnLength(message, *slot);
      break;
    case kMessageEncoding:
      if (action_ != Action::kNone || !message.value1) break;
      SetBits(kCompressed);
      // rangeKind_ is the request kind that StartPiece uses for retried and pending pieces.
      rangeKind_ = message.value3;
      break;
    case kMessageResponseFailed:
      if (IsFinalRefusal(message.value2)) {
        Abort({});  // the connection said why
        break;
      }
      [[fallthrough]];
    case kMessageResolveFailed:
    case kMessageTransferFailed:
      // A busy slot is closed, and its kMessageDone then decides whether the piece is retried.
      if (slot->idle == 0) SendCommand(*slot, {kCommandClose});
      break;
    case kMessageUnusable:
      Abort({});
      break;
    case kMessageRangeMismatch:
      // From now on only whole-file requests are made, and no later run of this download is split
      // into ranges.
      singleOnly_ = true;
      Restart(Reason(reasons::kDownloadRangesBroken));
      break;
    default:
      break;
  }
  return true;
}

bool HttpDownloader::OnStart() {
  if (action_ == Action::kStopping) return true;
  // Busy connections must report kMessageDone first; MessageLoop calls OnStart again once all are
  // idle.
  if (!CloseBusySlots()) {
    // The loop starts once every connection has reported.
    action_ = Action::kRestarting;
    restartAt_ = 0;
    return true;
  }
  action_ = Action::kNone;
  if (!ResetRun()) {
    Abort({});
    return true;
  }
  std::lock_guard lock(slotLock_);
  // The first slot probes the file alone; the other slots wait until its length report decides the
  // split.
  HttpConnectionSlot& first = *slots_.front();
  first.idle = 0;
  first.pieceStart = 0;
  first.pieceEnd = 0;
  first.pieceLength = 0;
  first.bytesWritten = 0;
  // After a range mismatch, the probe asks for the whole file instead.
  SendCommand(first, {kCommandStart, 0, 0, 0, singleOnly_ ? kRequestWhole : kRequestProbe});
  return true;
}

bool HttpDownloader::ResetRun() {
  stateWord_ = kRunning;
  completed_ = false;
  rangeKind_ = kRequestRangeIdentity;
  ForgetPieces();
  std::lock_guard lock(dataLock_);
  ResetCounters();
  inflater_.Reset();
  compressedFed_ = 0;
  decodedSize_ = 0;
  // Bytes of an earlier try must not survive past the end of this one. An
  // empty file is left alone: truncating makes some file systems write the
  // whole file out when it is closed.
  if (output_->GetSize() == 0 || output_->Clear()) return true;
  lastError_ = Reason(reasons::kDownloadCannotEmpty);
  return false;
}

void HttpDownloader::ResetCounters() {
  total_ = 0;
  downloaded_ = 0;
  lastModified_ = 0;
  // All time marks start at now, so stall and speed measurement count from this run's start.
  lastDataTick_ = TickCountMs();
  startTick_ = lastDataTick_;
  windowStart_ = lastDataTick_;
  previousWindowBytes_ = 0;
  currentWindowBytes_ = 0;
  speedSamples_.clear();
  bytesPerSecond_ = 0;
}

bool HttpDownloader::OnStop() {
  action_ = Action::kStopping;
  // With busy slots the stop waits: OnDone posts a new stop once every slot has reported and is
  // idle.
  if (!CloseBusySlots()) return true;
  std::lock_guard lock(slotLock_);
  // DestroySlot joins each connection's thread, so no connection is still running when the loop
  // ends.
  for (auto& slot : slots_) DestroySlot(*slot);
  slots_.clear();
  return false;
}

void HttpDownloader::OnDone(const DownloaderMessage& message, HttpConnectionSlot& slot) {
  // The slot is marked idle first, so AllSlotsIdle below counts it.
  slot.idle = HttpConnectionSlot::kIdleMark;
  if (action_ == Action::kStopping) {
    if (AllSlotsIdle()) Post({kMessageStop});
    return;
  }
  // Restarting: the loop starts again once every connection is idle.
  if (action_ == Action::kRestarting) return;
  if (HasBits(kLengthKnown)) {
    // The connection delivered fewer bytes than the piece holds, so the rest is asked for again.
    if (slot.bytesWritten < slot.pieceLength) return RetryPiece(slot);
    slot.failures = 0;
    // A slot that finished its own piece takes over a piece given up by another slot.
    if (!pending_.empty()) {
      const Piece piece = pending_.front();
      pending_.pop_front();
      slot.pieceStart = piece.start;
      slot.pieceEnd = piece.end;
      slot.pieceLength = piece.end - piece.start + 1;
      slot.bytesWritten = 0;
      return StartPiece(slot);
    }
    // The download is done only when no piece is pending, running or waiting to be retried.
    if (!PiecesOutstanding()) Finish();
    return;
  }
  // Without a known length, a nonzero value1 from the last connection to finish ends the download
  // as finished; otherwise the download restarts.
  if (!AllSlotsIdle()) return;
  if (HasBits(kAnswered)) {
    if (message.value1) return Finish();
    return Restart({}, RestartPause::kGrowing);  // the connection said why
  }
  // No usable answer yet: try again a few times.
  std::unique_lock lock(dataLock_);
  // Counts tries that brought no usable answer, and aborts past maxRetries. dataLock_ is released
  // first because Abort and Restart take it themselves.
  if (++retryCount_ > settings_.maxRetries) {
    lock.unlock();
    return Abort({});
  }
  lock.unlock();
  Restart({}, RestartPause::kGrowing);
}

void HttpDownloader::OnLength(const DownloaderMessage& message, HttpConnectionSlot& slot) {
  if (action_ != Action::kNone) return;
  const uint32_t length = message.value1;
  const bool noLength = message.value2 != 0;
  // Later length reports come from range pieces and must match the first one.
  if (HasBits(kLengthTaken)) {
    // A piece with no length cannot be checked against the first report, so its connection is
    // closed.
    if (noLength) return SendCommand(slot, {kCommandClose});
    if (length != total_) return Restart(Reason(reasons::kDownloadFileChanged));
    return SendCommand(slot, {kCommandGo, 0, 1});
  }
  SetBits(kLengthTaken);
  total_ = length;
  // A nonzero value2 means the server gave no length.
  noLength ? ClearBits(kLengthKnown) : SetBits(kLengthKnown);
  // Splitting needs range support, a nonzero length, an uncompressed body, no earlier range
  // mismatch and more than one slot.
  if (HasBits(kRanges) && total_ > 0 && !HasBits(kCompressed) && !singleOnly_ && slots_.size() > 1) {
    return Segment(slot);
  }
  KeepSingle(slot);
}

void HttpDownloader::Segment(HttpConnectionSlot& first) {
  std::lock_guard lock(slotLock_);
  const uint32_t total = total_;
  // There are never more pieces than bytes. For example, 10 bytes over 3 slots gives q 3 and r 1,
  // so the pieces are bytes 0 to 3, 4 to 6 and 7 to 9. With 2 bytes over 3 slots, only two pieces
  // exist and the third slot stays idle.
  const uint32_t pieces = static_cast<uint32_t>(std::min<uint64_t>(slots_.size(), total));
  const uint32_t q = total / pieces;
  const uint32_t r = total % pieces;
  first.pieceStart = 0;
  first.pieceEnd = q + r - 1;
  first.pieceLength = q + r;
  // The first connection is already fetching from byte 0. SetLength limits its body to its piece,
  // and Go lets it start delivering.
  SendCommand(first, {kCommandSetLength, 0, first.pieceLength});
  SendCommand(first, {kCommandGo, 0, 1});
  uint32_t i = 1;
  for (auto& slot : slots_) {
    // i counts the pieces handed out; once all have been given, the remaining slots are skipped.
    if (slot.get() == &first || i == pieces) continue;
    slot->idle = 0;
    slot->pieceStart = q * i + r;
    slot->pieceEnd = q * (i + 1) + r - 1;
    slot->pieceLength = q;
    slot->bytesWritten = 0;
    SendCommand(*slot, {kCommandStart, 0, slot->pieceStart, slot->pieceEnd, kRequestRangeIdentity});
    ++i;
  }
  rangeKind_ = kRequestRangeIdentity;
  // Slots that got no piece are still idle, and they are removed here.
  DestroyIdleSlots();
}

void HttpDownloader::KeepSingle(HttpConnectionSlot& sender) {
  std::lock_guard lock(slotLock_);
  // Every slot that is not busy is removed, so the sending connection fetches the whole file
  // alone.
  DestroyIdleSlots();
  if (HasBits(kLengthKnown)) {
    sender.pieceStart = 0;
    sender.pieceEnd = total_ - 1;
    sender.pieceLength = total_;
    SendCommand(sender, {kCommandSetLength, 0, sender.pieceLength});
  }
  if (sender.idle == 0) SendCommand(sender, {kCommandGo, 0, 1});
}

void HttpDownloader::RetryPiece(HttpConnectionSlot& slot) {
  // Without ranges, or with a server that got them wrong, only a new start
  // from byte 0 gives a whole file.
  if (singleOnly_ || !HasBits(kRanges)) {
    return Restart(Reason(reasons::kDownloadCannotResume), RestartPause::kGrowing);
  }
  // The piece is narrowed to the bytes still missing; for example, piece 100 to 199 with 30 bytes
  // written becomes 130 to 199, length 70.
  const bool progressed = slot.bytesWritten > 0;
  slot.pieceStart += slot.bytesWritten;
  slot.pieceLength = slot.pieceEnd - slot.pieceStart + 1;
  slot.bytesWritten = 0;
  // A try that delivered bytes starts again at once with its failure count cleared. One that
  // delivered nothing waits RetryPause, longer after each failure.
  if (progressed) {
    slot.failures = 0;
    return StartPiece(slot);
  }
  if (++slot.failures > settings_.maxPieceRetries) return GiveUpPiece(slot);
  // StartDueRetries starts the piece once this tick has passed.
  slot.retryAt = TickCountMs() + RetryPause(slot.failures);
}

void HttpDownloader::StartPiece(HttpConnectionSlot& slot) {
  std::lock_guard lock(slotLock_);
  slot.retryAt = 0;
  SendCommand(slot, {kCommandStart, 0, slot.pieceStart, slot.pieceEnd, rangeKind_});
}

void HttpDownloader::GiveUpPiece(HttpConnectionSlot& slot) {
  const uint32_t tries = slot.failures;
  slot.failures = 0;
  {
    std::lock_guard lock(slotLock_);
    // Other slots that are busy or waiting to retry can take this piece from pending_ when they
    // finish.
    const bool othersAtWork = std::any_of(slots_.begin(), slots_.end(), [&](const auto& other) {
      return other.get() != &slot && (other->idle == 0 || other->retryAt != 0);
    });
    if (othersAtWork) {
      pending_.push_back({slot.pieceStart, slot.pieceEnd});
      // This slot's connection is ended and the slot removed, and the piece waits in pending_.
      DestroySlot(slot);
      slots_.remove_if([&](const auto& s) { return s.get() == &slot; });
      return;
    }
  }
  // With no other slot at work, nothing would ever fetch the piece, so the download is aborted.
  Abort(Reason(reasons::kDownloadGaveUpTries, NestedReason{LastError()}, tries));
}

void HttpDownloader::StartDueRetries() {
  const int64_t now = TickCountMs();
  std::vector<HttpConnectionSlot*> due;
  {
    std::lock_guard lock(slotLock_);
    for (auto& slot : slots_) {
      if (slot->retryAt != 0 && slot->retryAt <= now) due.push_back(slot.get());
    }
  }
  // Started outside slotLock_, because StartPiece takes that lock itself.
  for (HttpConnectionSlot* slot : due) StartPiece(*slot);
}

bool HttpDownloader::PiecesOutstanding() {
  if (!pending_.empty()) return true;
  std::lock_guard lock(slotLock_);
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const auto& slot) { return slot->idle == 0 || slot->retryAt != 0; });
}

void HttpDownloader::ForgetPieces() {
  pending_.clear();
  std::lock_guard lock(slotLock_);
  for (auto& slot : slots_) {
    slot->retryAt = 0;
    slot->failures = 0;
  }
}

int64_t HttpDownloader::RetryPause(uint32_t failures) const {
  // For example, with retryPauseMs 500, one failure gives 500 and three give 2000. The shift stops
  // at 20 doublings and the result at maxRetryPauseMs.
  const uint32_t doublings = std::min<uint32_t>(failures == 0 ? 0 : failures - 1, 20);
  return std::min<int64_t>(int64_t{settings_.retryPauseMs} << doublings, settings_.maxRetryPauseMs);
}

void HttpDownloader::Restart(const std::string& reason, RestartPause pause) {
  // One restart at a time.
  if (action_ != Action::kNone) return;
  if (!reason.empty()) NoteError(reason);
  // restartCount_ is reset only by Start, so this limit spans the whole download.
  if (++restartCount_ > settings_.maxRestarts) {
    return Abort(Reason(reasons::kDownloadGaveUp, NestedReason{LastError()}, settings_.maxRestarts));
  }
  const int64_t now = TickCountMs();
  {
    std::lock_guard lock(dataLock_);
    // Resetting the data tick keeps CheckStall from counting the restart's pause as a stall.
    lastDataTick_ = now;
  }
  ForgetPieces();
  action_ = Action::kRestarting;
  // A try that brought bytes may be repeated at once; one that brought none
  // waits, longer each time.
  const bool paused = pause == RestartPause::kGrowing && downloaded_ == 0;
  restartAt_ = now + (paused ? RetryPause(restartCount_) : 0);
  // Busy connections are closed, and MessageLoop calls OnStart once all are idle and restartAt_
  // has passed.
  CloseBusySlots();
}

void HttpDownloader::Finish() {
  ForgetPieces();
  // ManagerThread checks completed_ before keeping the output.
  completed_ = true;
  action_ = Action::kStopping;
  Post({kMessageStop});
}

void HttpDownloader::Abort(const std::string& reason) {
  if (!reason.empty()) NoteError(reason);
  ForgetPieces();
  // aborted_ keeps ManagerThread from replacing the reason with the stopped one.
  aborted_ = true;
  action_ = Action::kStopping;
  Post({kMessageStop});
}

void HttpDownloader::CheckStall() {
  std::unique_lock lock(dataLock_);
  // A stall means no data was written for longer than stallMs, and each stall counts as one retry.
  if (TickCountMs() - lastDataTick_ <= settings_.stallMs) return;
  const uint32_t retries = ++retryCount_;
  lock.unlock();
  const std::string reason = Reason(reasons::kDownloadStalled, settings_.stallMs);
  if (retries > settings_.maxRetries) return Abort(reason);
  Restart(reason);
}

void HttpDownloader::UpdateSpeed() {
  std::lock_guard lock(dataLock_);
  const int64_t elapsed = TickCountMs() - windowStart_;
  if (elapsed <= kSpeedWindowMs) return;
  // The window that ran out, and an empty one for each further whole second
  // without a write.
  const int64_t windows = elapsed / kSpeedWindowMs;
  previousWindowBytes_ = currentWindowBytes_;
  currentWindowBytes_ = 0;
  speedSamples_.push_back(previousWindowBytes_);
  // However long the gap, at most two empty samples are added. For example, after 3500 ms: the
  // finished window, two zeros, and windowStart_ moves 3000 ms on.
  for (int64_t i = 1; i < std::min<int64_t>(windows, 3); ++i) speedSamples_.push_back(0);
  // Moving by whole windows keeps the window boundaries on one-second steps from the first window.
  windowStart_ += windows * kSpeedWindowMs;
  bytesPerSecond_ = std::accumulate(speedSamples_.begin(), speedSamples_.end(), 0ull) / speedSamples_.capacity();
}

bool HttpDownloader::FinishOutput() {
  std::lock_guard lock(dataLock_);
  if (writeFailed_) return false;
  // A compressed body must have reached the end of its stream, or the file is cut short.
  if (HasBits(kCompressed) && !inflater_.Finished()) {
    lastError_ = Reason(reasons::kDownloadCompressedCutShort);
    return false;
  }
  if (!output_->Flush()) {
    lastError_ = StreamError<reasons::kDownloadCannotStore, reasons::kDownloadCannotStoreWhy>(*output_);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Slots.

HttpConnectionSlot* HttpDownloader::FindSlot(uint32_t id) {
  std::lock_guard lock(slotLock_);
  for (auto& slot : slots_) {
    if (slot->id == id) return slot.get();
  }
  return nullptr;
}

void HttpDownloader::CreateSlot() {
  // The slot owns the connection and its thread, and the connection refers back to the slot.
  auto slot = std::make_unique<HttpConnectionSlot>(*this, nextSlotId_++);
  slot->connection = std::make_unique<HttpConnection>(*slot);
  slot->thread = std::thread([connection = slot->connection.get()] { connection->ThreadLoop(); });
  slots_.push_back(std::move(slot));
}

void HttpDownloader::DestroySlot(HttpConnectionSlot& slot) {
  // Quit goes ahead of any queued command, so the thread ends without running them, and join waits
  // for that.
  slot.connection->PushCommand({kCommandQuit});
  if (slot.thread.joinable()) slot.thread.join();
  slot.connection.reset();
}

void HttpDownloader::DestroyIdleSlots() {
  for (auto it = slots_.begin(); it != slots_.end();) {
    if ((*it)->idle != 0) {
      DestroySlot(**it);
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpDownloader::SendCommand(HttpConnectionSlot& slot, const DownloaderMessage& command) {
  // Idle slots take only start and quit commands; any other command for them is dropped.
  if (slot.idle != 0 && command.code != kCommandQuit && command.code != kCommandStart) return;
  if (command.code == kCommandStart) slot.idle = 0;
  slot.connection->PushCommand(command);
}

bool HttpDownloader::AllSlotsIdle() {
  std::lock_guard lock(slotLock_);
  return std::all_of(slots_.begin(), slots_.end(), [](const auto& slot) { return slot->idle != 0; });
}

bool HttpDownloader::CloseBusySlots() {
  std::lock_guard lock(slotLock_);
  bool noneBusy = true;
  for (auto& slot : slots_) {
    if (slot->idle != 0) continue;
    // Busy slots are only asked to close here; they become idle when their kMessageDone arrives.
    SendCommand(*slot, {kCommandClose});
    noneBusy = false;
  }
  return noneBusy;
}
