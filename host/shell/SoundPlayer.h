#pragma once

#include <string>

#include "host/core/SoundPort.h"
#include "host/shell/SoundChannel.h"

// The program's sound preview: SoundPort over the one SoundChannel, with the
// file of a sound marked "delete after" deleted once that sound is stopped,
// replaced or shut down (moved aside in its folder when it cannot be
// deleted). A Play that fails keeps its file and mark, so the next Stop
// deletes a marked file all the same.
class SoundPlayer final : public SoundPort {
 public:
  bool Init() override;
  bool Play(const std::u16string& path, bool deleteAfter, bool loop) override;
  bool Stop() override;
  bool IsPlaying() override;
  bool Shutdown() override;

 private:
  void ForgetFile();

  SoundChannel channel_;
  std::u16string file_;
  bool deleteAfter_ = false;
};
