#pragma once

#include <atomic>
#include <boost/asio/ssl/context.hpp>
#include <boost/circular_buffer.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/http/BodyInflater.h"
#include "common/http/DownloaderMessage.h"
#include "common/http/HttpConnection.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaIStream.h"

class HttpDownloader;

// One connection of a download and the piece the manager gave it.
struct HttpConnectionSlot {
  static constexpr uint32_t kIdleMark = 1987;
  static constexpr uint32_t kGoMark = 1988;

  HttpConnectionSlot(HttpDownloader& owner, uint32_t id) : owner(owner), id(id) {}

  HttpDownloader& owner;
  const uint32_t id;  // the sender of its messages, never 0
  std::unique_ptr<HttpConnection> connection;
  std::thread thread;
  // The manager's view of the piece (manager thread only).
  uint32_t pieceStart = 0;
  uint32_t pieceEnd = 0;
  uint32_t pieceLength = 0;
  // Bytes written for the current piece (connection thread, under dataLock).
  std::atomic<uint32_t> bytesWritten{0};
  std::atomic<uint32_t> idle{kIdleMark};  // kIdleMark idle, 0 busy
  std::atomic<uint32_t> go{0};            // kGoMark: the connection may write its body
  // Requests for the piece that failed in a row without a byte (manager
  // thread only), and when the next one goes out (0: none is waiting).
  uint32_t failures = 0;
  int64_t retryAt = 0;
};

// Downloads one http or https URL into a caller's stream over several
// parallel connections.
//
// A manager thread owns every decision. It starts one connection with an
// open-ended range; from its answer it learns whether the server answers
// ranges and how long the resource is, and then either divides the resource
// into pieces among all connections (each on its own thread) or keeps the
// single connection. It resumes pieces that broke off, restarts the whole
// download after stalls, measures the speed, and ends with a success flag.
// Callers start a run, poll the progress and stop it with kMessageStop or
// Stop(). The manager acts on events (messages, and timers for the speed,
// stalls and pauses before retries); it does not poll.
//
// What a run guarantees:
// - bytes are written at their offsets in the output, which is emptied at the
//   start of every run and restart, so it never keeps bytes of an earlier try;
// - with SetOutputFile the bytes go into a temporary file beside the file
//   asked for, which takes that file's place only when the run succeeds; a
//   failed or stopped run leaves the file as it was (FileSwap.h);
// - a gzip or deflate body (the server chose the encoding) is stored decoded,
//   decoded as it arrives through a fixed buffer: memory does not grow with
//   what the body inflates to;
// - a request that fails without a byte is tried again after a pause that
//   doubles each time, a bounded number of times; a piece whose connection
//   gives up goes to another connection, and when none is left the run
//   fails. Answers that no repetition changes (4xx but 408, 425 and 429) end
//   the run at once;
// - the run succeeds only when every byte of the resource arrived (all of
//   Length when the server gave one, else up to the body's proper end), it
//   decoded when encoded, and every write and the final flush of the output
//   succeeded; otherwise LastError() says why;
// - it ends: restarts, redirects and stalls are bounded (Settings).
// It does not check what a server sends against any digest: callers do.
class HttpDownloader {
 public:
  // Limits of a run. The defaults are the program's own; tests shorten them.
  struct Settings {
    uint32_t connectionIdleMs = 10000;  // a connection without a step for this long is closed
    uint32_t stallMs = 20000;           // no byte written for this long restarts the download
    // Restarts without a byte written in between (after stalls or failed
    // first requests); one more ends the download.
    uint32_t maxRetries = 3;
    uint32_t maxRestarts = 10;          // restarts of any kind within one run
    uint32_t maxRedirects = 10;         // per request
    // The pause before the first repetition of a failed request; it doubles
    // with each further failure, up to maxRetryPauseMs.
    uint32_t retryPauseMs = 500;
    uint32_t maxRetryPauseMs = 8000;
    // Failed requests in a row (without a byte) after which a connection
    // gives its piece up.
    uint32_t maxPieceRetries = 4;
    // The most bytes the output takes (decoded, for a compressed body); a
    // run that would store more fails. A caller that keeps the download in
    // memory sets what it can hold.
    uint32_t maxOutputSize = 0xFFFFFFFFu;
    // A PEM file of certificates trusted for https besides the system's store.
    std::string extraCaFile;
  };

  // Bits of the state word.
  enum StateBit : uint32_t {
    kRunning = 0x1,
    kRanges = 0x2,        // the first 2xx answer was 206
    kLengthKnown = 0x4,
    kCompressed = 0x10,
    kAnswered = 0x200,    // a 2xx answer was seen
    kLengthTaken = 0x400,
    kModifiedTaken = 0x800,
  };

  HttpDownloader();
  // Stop(): a running download is stopped, with the same guarantees.
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // Starts downloading url (trimmed; at least 6 characters) into the output
  // stream. userAgent null: the system's user agent; an empty text sends no
  // User-Agent line. False, with nothing started, while running, for a URL
  // that is too short or not in the legacy code page, without an output, or
  // when the output cannot be opened. LastError() says why.
  bool Start(const char16_t* url, const char16_t* userAgent);
  // Queues a message for the manager; callers stop a run with {kMessageStop}.
  void Post(const DownloaderMessage& message);
  // Posts kMessageStop when running, then waits for the manager thread. It
  // returns promptly whatever the network does (it may be called from a GUI
  // thread): connections are closed without waiting for the server, and a
  // name lookup in flight is abandoned on its own thread (HostLookup.h). The
  // run then counts as failed unless it had completed; a file output is left
  // as it was before the run (SetOutputFile). Afterwards no thread of the
  // run touches the output, the downloader may be started again, and the
  // only work left behind is such an abandoned lookup, which ends on its own.
  void Stop();
  // Waits until the manager thread of the last run has ended (at once when
  // none runs). Any number of threads may wait.
  void WaitForManager();

  // Each pointer may be null. elapsedSeconds counts from the start of the run.
  void GetProgress(uint32_t* downloaded, uint32_t* total, uint32_t* bytesPerSecond,
                   uint32_t* elapsedSeconds) const;

  uint32_t GetStateWord() const { return stateWord_.load(); }
  bool IsRunning() const { return (stateWord_.load() & kRunning) != 0; }
  bool IsIdle() const { return !IsRunning(); }
  // Whether the last run ended complete (meaningful once not running).
  bool IsSucceeded() const { return IsIdle() && succeeded_.load() != 0; }
  // Why the last run failed; empty after a success.
  std::string LastError() const;
  // Steady-clock milliseconds at the start of the run.
  int64_t StartTick() const { return startTick_.load(); }

  // Refused (false) while running. The stream is written in place; a failed
  // run leaves in it whatever it had got.
  bool SetOutputStream(std::shared_ptr<KaIStream> output);
  // The download goes to the file at path, which a successful run replaces
  // (or creates) and any other run leaves untouched. Refused while running.
  bool SetOutputFile(const std::u16string& path);
  bool SetConnectionCount(uint32_t count);
  bool UseTwoConnections() { return SetConnectionCount(2); }
  bool SetSettings(const Settings& settings);

  // For the connections.
  const std::string& Url() const { return url_; }
  const std::string& UserAgent() const { return userAgent_; }
  const Settings& GetSettings() const { return settings_; }
  // The TLS settings of the run's https connections, made at first use (the
  // trust store takes a while to load); null when they cannot be made, with
  // why saying so.
  boost::asio::ssl::context* TlsContext(std::string& why);
  // Posts message from slot (its sender set to the slot's id).
  void PostFromSlot(HttpConnectionSlot& slot, DownloaderMessage message);
  // Writes count bytes at offset into the output under the data lock and
  // counts them. False when the output refused them; the run then fails.
  bool WritePiece(HttpConnectionSlot& slot, uint32_t offset, const uint8_t* bytes, uint32_t count);
  // Keeps reason as the run's failure text (the latest one wins).
  void NoteError(const std::string& reason);

 private:
  enum class Action { kNone, kStopping, kRestarting };
  enum class RestartPause { kNone, kGrowing };
  struct Piece {
    uint32_t start;
    uint32_t end;
  };

  void ManagerThread();
  // Runs until the run stops.
  void MessageLoop();
  // Handles one message; false when the loop is to end.
  bool Handle(const DownloaderMessage& message);
  bool OnStart();
  bool OnStop();
  void OnDone(const DownloaderMessage& message, HttpConnectionSlot& slot);
  void OnLength(const DownloaderMessage& message, HttpConnectionSlot& slot);
  void Segment(HttpConnectionSlot& first);
  void KeepSingle(HttpConnectionSlot& sender);
  // The slot's piece broke off: resumed at once after progress, after a
  // pause otherwise, or given up.
  void RetryPiece(HttpConnectionSlot& slot);
  void StartPiece(HttpConnectionSlot& slot);
  // Hands the piece to the connections still at work (the slot goes), or
  // fails the run when none is.
  void GiveUpPiece(HttpConnectionSlot& slot);
  void StartDueRetries();
  // Whether a piece is still to be fetched: at work, waiting for a retry or
  // waiting for a connection.
  bool PiecesOutstanding();
  void ForgetPieces();
  int64_t RetryPause(uint32_t failures) const;
  // When the loop has to act without a message.
  int64_t NextWake();
  // Starts the whole download again from byte 0, or ends it (failed) when it
  // was restarted too often. With RestartPause::kGrowing, a try that brought
  // no byte is repeated after a pause that grows with the restarts.
  void Restart(const std::string& reason, RestartPause pause = RestartPause::kNone);
  // Ends the run as complete.
  void Finish();
  // Ends the run as failed, keeping reason.
  void Abort(const std::string& reason);
  void CheckStall();
  void UpdateSpeed();
  // After the loop: checks that a compressed body ended, flushes; whether all
  // went well.
  bool FinishOutput();
  // A file output: the temporary file and its stream, made at Start; put in
  // place after a success, removed otherwise.
  bool OpenOutputFile();
  bool PlaceOutputFile();
  void DropOutputFile();
  // Stores body bytes (under the data lock): at their offset, or through the
  // decoder for a compressed body. False with the reason kept.
  bool Store(uint32_t offset, const uint8_t* bytes, uint32_t count);
  // Clears the counters and the output for a new try; false when the output
  // cannot be emptied.
  bool ResetRun();
  // The counters and the speed window of a new try (under the data lock).
  void ResetCounters();

  HttpConnectionSlot* FindSlot(uint32_t id);
  void CreateSlot();
  void DestroySlot(HttpConnectionSlot& slot);
  void DestroyIdleSlots();
  void SendCommand(HttpConnectionSlot& slot, const DownloaderMessage& command);
  bool AllSlotsIdle();
  // Sends close to every busy slot; true when none was busy.
  bool CloseBusySlots();
  void SetBits(uint32_t bits) { stateWord_.fetch_or(bits); }
  void ClearBits(uint32_t bits) { stateWord_.fetch_and(~bits); }
  bool HasBits(uint32_t bits) const { return (stateWord_.load() & bits) == bits; }

  // The message queue.
  mutable std::mutex messageLock_;
  std::condition_variable messageReady_;
  std::deque<DownloaderMessage> messages_;

  // The slots (manager thread; the lock orders it against Stop's reads).
  std::mutex slotLock_;
  std::list<std::unique_ptr<HttpConnectionSlot>> slots_;
  uint32_t nextSlotId_ = 1;

  uint32_t connectionCount_ = 5;
  Settings settings_;
  std::thread managerThread_;
  std::mutex managerJoinLock_;
  std::atomic<uint32_t> stateWord_{0};
  std::string userAgent_;
  std::string url_;
  std::mutex tlsLock_;
  std::unique_ptr<boost::asio::ssl::context> tls_;

  // The data lock guards the output, the counters below, the speed window and
  // the failure text.
  mutable std::mutex dataLock_;
  std::shared_ptr<KaIStream> output_;
  std::u16string outputPath_;  // SetOutputFile's path; empty for a caller's stream
  TempFile outputTemp_;
  BodyInflater inflater_;
  uint32_t compressedFed_ = 0;  // bytes of a compressed body decoded so far
  uint64_t decodedSize_ = 0;
  std::atomic<uint32_t> total_{0};
  std::atomic<uint32_t> downloaded_{0};
  int64_t lastModified_ = 0;
  std::atomic<uint32_t> succeeded_{0};
  int64_t lastDataTick_ = 0;
  uint32_t retryCount_ = 0;
  std::atomic<int64_t> startTick_{0};
  int64_t windowStart_ = 0;
  uint32_t previousWindowBytes_ = 0;
  uint32_t currentWindowBytes_ = 0;
  boost::circular_buffer<uint32_t> speedSamples_{3};
  std::atomic<uint32_t> bytesPerSecond_{0};
  bool writeFailed_ = false;
  std::string lastError_;

  // Manager thread only.
  Action action_ = Action::kNone;
  uint32_t restartCount_ = 0;
  int64_t restartAt_ = 0;       // Action::kRestarting: when the new start goes out
  std::deque<Piece> pending_;   // pieces given up by their connections
  bool singleOnly_ = false;   // a server got ranges wrong: no more range requests this run
  bool completed_ = false;    // the run ended with all of the body
  bool aborted_ = false;      // the run was ended as failed, with a reason
  uint32_t rangeKind_ = kRequestRangeIdentity;  // how broken pieces are asked for again
};
