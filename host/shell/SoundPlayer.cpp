/*
 * Runs SoundChannel's set-up on a std::async thread and keeps its future, and Stop and IsPlaying
 * wait on it first. Play records the file and its mark before starting it, so ForgetFile can
 * handle even a file whose start failed.
 */
#include "host/shell/SoundPlayer.h"

#include <system_error>

#include "common/debug/DebugOutput.h"
#include "common/system/FileOps.h"
#include "common/text/Utf.h"

bool SoundPlayer::Init() {
  if (setUp_.valid()) return true;
  try {
    // std::async throws system_error when no thread starts; the catch then sets up on the caller's
    // thread.
    setUp_ = std::async(std::launch::async, [this] {
      const bool working = SetUp();
      // The set-up thread ends here, so SDL's per-thread data is released first.
      channel_.LeaveThread();
      return working;
    });
    return true;
  } catch (const std::system_error&) {
    return SetUp();
  }
}

bool SoundPlayer::SetUp() {
  if (channel_.Init()) {
    DebugPrintW("[INFO]Sound: driver {}\n", channel_.DriverName());
    return true;
  }
  DebugPrintW("[INFO]Sound: {}\n", channel_.LastError());
  return false;
}

void SoundPlayer::WaitForSetUp() {
  // get() leaves the future invalid, so only the first call waits.
  if (setUp_.valid()) setUp_.get();
}

bool SoundPlayer::Play(const std::u16string& path, bool deleteAfter, bool loop) {
  // Stop waits for the set-up and forgets the previous file before the new one is recorded.
  Stop();
  file_ = path;
  deleteAfter_ = deleteAfter;
  if (channel_.Play(WideToUtf8(path), loop)) return true;
  DebugPrintW("[INFO]Sound: {}\n", channel_.LastError());
  return false;
}

bool SoundPlayer::Stop() {
  WaitForSetUp();
  channel_.Stop();
  ForgetFile();
  return true;
}

bool SoundPlayer::IsPlaying() {
  WaitForSetUp();
  return channel_.IsPlaying();
}

bool SoundPlayer::Shutdown() {
  Stop();
  channel_.Shutdown();
  return true;
}

void SoundPlayer::ForgetFile() {
  if (deleteAfter_ && !file_.empty()) {
    // A file that MayDelete refuses stays where it is, with only a debug message.
    if (!MayDelete(file_)) {
      DebugPrintW("[INFO]Sound: {} is kept: the program still uses it\n", file_);
    } else if (!DeleteFileForced(file_, IfUndeletable::kMoveAside)) {
      DebugPrintW("[INFO]Sound: cannot delete {}\n", file_);
    }
  }
  file_.clear();
  deleteAfter_ = false;
}
