#pragma once

#include <cstdint>

// One message of the downloader's queue, and one command to a connection.
struct DownloaderMessage {
  uint32_t code = 0;
  // The id of the connection slot that posted it; 0 for callers, the manager
  // and commands.
  uint32_t sender = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
};

// Commands from the manager to a connection.
enum ConnectionCommand : uint32_t {
  kCommandQuit = 1,       // close; the connection's thread ends (queued in front of everything)
  kCommandClose = 2,      // close; report kMessageDone when a piece was open
  kCommandSetLength = 4,  // value1: the piece's length (taken only while waiting after the header block)
  kCommandGo = 5,         // value1 non-zero: write the body (taken only while waiting after the header block)
  kCommandStart = 6,      // value1: first byte, value2: last byte (0: to the end), value3: RequestKind
};

// value3 of kCommandStart: what is asked for and what the answer must be.
enum RequestKind : uint32_t {
  // "Range: bytes=<first>-" (or the piece's range), any content coding: the
  // first request of a run, which tells whether the server answers ranges.
  kRequestProbe = 0,
  // No Range header: the whole resource, any content coding.
  kRequestWhole = 1,
  // The piece's range; the answer must be 206 for exactly that start, without
  // content coding / with gzip / with deflate.
  kRequestRangeIdentity = 2,
  kRequestRangeGzip = 3,
  kRequestRangeDeflate = 4,
};

// Messages to the manager.
enum DownloaderMessageCode : uint32_t {
  kMessageStart = 100,  // start or restart the run
  kMessageStop = 101,   // stop the run (callers stop a download with this)
  // The connection's piece has ended, or a close was carried out; exactly one
  // per start command. value1: 1 when the body ended as its framing says (or
  // the piece is complete), 0 when it broke off or was closed.
  kMessageDone = 200,
  kMessageAnswer = 201,        // a 2xx answer; value1 1 for 206
  kMessageLastModified = 202,  // value1: low 32 bits of the Last-Modified time
  // value1: total length of the resource, value2: 1 when the answer gave none.
  kMessageLength = 203,
  // value1: 1 when compressed, value2: 1 when chunked, value3: RequestKind of
  // a range request that keeps the coding (kRequestRangeGzip, ...).
  kMessageEncoding = 204,
  kMessageResolveFailed = 302,  // value1: connection state
  kMessageTransferFailed = 303,  // value1: connection state
  kMessageResponseFailed = 304,  // value1: connection state, value2: status (0: no header block)
  kMessageUnusable = 305,        // the answer can never be used (encoding, size): the download stops
  kMessageRangeMismatch = 306,   // the answer is not the range asked for: go on with a single stream
};
