#pragma once

#include <atomic>
#include <boost/asio/ssl/context.hpp>
#include <boost/circular_buffer.hpp>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/http/DownloaderMessage.h"
#include "common/http/HttpConnection.h"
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
// Callers start a run, poll the progress and stop it with kMessageStop.
//
// What a run guarantees:
// - bytes are written at their offsets in the output, which is emptied at the
//   start of every run and restart, so it never keeps bytes of an earlier try;
// - a gzip or deflate body (the server chose the encoding) is stored decoded;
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
  // Stops a running download and waits for it.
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
  // Posts kMessageStop when running, then waits for the manager thread.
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

  // Refused (false) while running.
  bool SetOutputStream(std::shared_ptr<KaIStream> output);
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
  void ResumePiece(HttpConnectionSlot& slot);
  // Starts the whole download again from byte 0, or ends it (failed) when it
  // was restarted too often.
  void Restart(const std::string& reason);
  // Ends the run as complete.
  void Finish();
  // Ends the run as failed, keeping reason.
  void Abort(const std::string& reason);
  void CheckStall();
  void UpdateSpeed();
  // After the loop: decodes a compressed body, flushes; whether all went well.
  bool FinishOutput();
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
  bool singleOnly_ = false;   // a server got ranges wrong: no more range requests this run
  bool completed_ = false;    // the run ended with all of the body
  bool aborted_ = false;      // the run was ended as failed, with a reason
  uint32_t rangeKind_ = kRequestRangeIdentity;  // how broken pieces are asked for again
};
