#pragma once

#include <future>
#include <string>

#include "host/core/SoundPort.h"
#include "host/shell/SoundChannel.h"

// The program's sound preview: SoundPort over the one SoundChannel, with the
// file of a sound marked "delete after" deleted once that sound is stopped,
// replaced or shut down (moved aside in its folder when it cannot be
// deleted), unless the core keeps it then (KeepFilesWhere). A Play that
// fails keeps its file and mark, so the next Stop deletes a marked file all
// the same.
//
// Init sets the channel up on a thread of its own, so that the program's
// start does not wait for the sound system (opening its libraries,
// reaching a sound server); every other member first waits for that set-up
// to end.
class SoundPlayer final : public SoundPort {
 public:
  // True once the set-up has started (or, when no thread can be made, has
  // ended with a working channel).
  bool Init() override;
  bool Play(const std::u16string& path, bool deleteAfter, bool loop) override;
  bool Stop() override;
  bool IsPlaying() override;
  bool Shutdown() override;

 private:
  bool SetUp();
  // Waits for the set-up that Init started, once.
  void WaitForSetUp();
  void ForgetFile();

  SoundChannel channel_;
  std::u16string file_;
  bool deleteAfter_ = false;
  // Destroyed before the channel, waiting for the set-up to end.
  std::future<bool> setUp_;
};
