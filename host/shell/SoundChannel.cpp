#include "host/shell/SoundChannel.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "common/system/RegularFile.h"
#include "host/shell/SoundLibraries.h"

namespace {

// Frames read from the file per refill of the converter.
constexpr sf_count_t kBlockFrames = 2048;
constexpr int kMaxFileChannels = 8;

// Takes the audio device's lock for a scope; the audio thread is outside
// Feed while it is held.
class DeviceLock {
 public:
  DeviceLock(const SoundLibraries* lib, SDL_AudioDeviceID device) : lib_(lib), device_(device) {
    if (device_) lib_->LockAudioDevice(device_);
  }
  ~DeviceLock() {
    if (device_) lib_->UnlockAudioDevice(device_);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  const SoundLibraries* lib_;
  SDL_AudioDeviceID device_;
};

}  // namespace

SoundChannel::~SoundChannel() { Shutdown(); }

bool SoundChannel::Init() {
  if (device_) return true;
  if (!lib_ && !(lib_ = SoundLibraries::Get(&error_))) return false;
  if (lib_->InitSubSystem(SDL_INIT_AUDIO) == 0) {
    ownsSdl_ = true;
    if (OpenDevice()) return true;
    lib_->QuitSubSystem(SDL_INIT_AUDIO);
    ownsSdl_ = false;
  }
  // No usable device: the dummy driver keeps the timing of a real one.
  lib_->SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  forcedDummy_ = true;
  if (lib_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = std::string("SDL audio cannot start: ") + lib_->GetError();
    return false;
  }
  ownsSdl_ = true;
  return OpenDevice();
}

bool SoundChannel::OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SoundChannel::Feed;
  want.userdata = this;
  device_ = lib_->OpenAudioDevice(nullptr, 0, &want, &spec_,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    error_ = std::string("no sound device opens: ") + lib_->GetError();
    return false;
  }
  block_.resize(static_cast<size_t>(kBlockFrames) * kMaxFileChannels);
  return true;
}

void SoundChannel::Shutdown() {
  if (device_) {
    Stop();
    lib_->CloseAudioDevice(device_);
    device_ = 0;
  }
  if (ownsSdl_) {
    lib_->QuitSubSystem(SDL_INIT_AUDIO);
    ownsSdl_ = false;
  }
  if (forcedDummy_) {
    lib_->ResetHint(SDL_HINT_AUDIODRIVER);
    forcedDummy_ = false;
  }
}

void SoundChannel::LeaveThread() {
  if (lib_) lib_->TLSCleanup();
}

bool SoundChannel::Play(const std::string& path, bool loop) {
  Stop();
  if (!device_) {
    error_ = "no sound device";
    return false;
  }
  // The page names the file: a FIFO or a device there must not hold the
  // program (the decoder would wait on it for ever).
  std::string why;
  UniqueFd fd = OpenRegularFile(path, O_RDONLY, &why);
  if (!fd) {
    error_ = "cannot play " + path + ": " + why;
    return false;
  }
  SF_INFO info{};
  // The decoder owns the descriptor from here on, and closes it also when
  // it fails.
  SNDFILE* file = lib_->open_fd(fd.Release(), SFM_READ, &info, SF_TRUE);
  if (!file) {
    error_ = "cannot play " + path + ": " + lib_->strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > kMaxFileChannels || info.samplerate <= 0) {
    lib_->close(file);
    error_ = "cannot play " + path + ": unsupported channel count or rate";
    return false;
  }
  SDL_AudioStream* convert =
      lib_->NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(info.channels), info.samplerate, spec_.format,
                         spec_.channels, spec_.freq);
  if (!convert) {
    lib_->close(file);
    error_ = "cannot play " + path + ": " + lib_->GetError();
    return false;
  }
  {
    DeviceLock lock(lib_, device_);
    file_ = file;
    convert_ = convert;
    fileChannels_ = info.channels;
    loop_ = loop;
    drained_ = false;
    ended_ = false;
    // Started paused, given its volume, then let go: the first samples out
    // are already at the volume.
    paused_ = true;
    volume_ = kVolume;
    paused_ = false;
  }
  lib_->PauseAudioDevice(device_, 0);
  return true;
}

void SoundChannel::Stop() {
  if (!device_) return;
  {
    DeviceLock lock(lib_, device_);
    paused_ = true;
  }
  lib_->PauseAudioDevice(device_, 1);
  CloseSound();
}

void SoundChannel::CloseSound() {
  SNDFILE* file = nullptr;
  SDL_AudioStream* convert = nullptr;
  {
    DeviceLock lock(lib_, device_);
    file = std::exchange(file_, nullptr);
    convert = std::exchange(convert_, nullptr);
  }
  if (convert) lib_->FreeAudioStream(convert);
  if (file) lib_->close(file);
}

bool SoundChannel::IsPlaying() const {
  if (!device_) return false;
  DeviceLock lock(lib_, device_);
  return file_ && !paused_ && !ended_;
}

std::string SoundChannel::DriverName() const {
  if (!device_) return {};
  const char* name = lib_->GetCurrentAudioDriver();
  return name ? name : "";
}

void SoundChannel::Feed(void* self, Uint8* stream, int length) {
  static_cast<SoundChannel*>(self)->FeedLocked(reinterpret_cast<float*>(stream), length / int(sizeof(float)));
}

// Runs on SDL's audio thread with the device locked.
void SoundChannel::FeedLocked(float* out, int samples) {
  int filled = 0;
  if (file_ && !paused_ && !ended_) {
    bool readSinceStart = true;
    while (filled < samples) {
      int got = lib_->AudioStreamGet(convert_, out + filled, (samples - filled) * int(sizeof(float)));
      if (got < 0) break;
      filled += got / int(sizeof(float));
      if (filled >= samples) break;
      if (drained_) {
        if (got == 0) {
          ended_ = true;
          break;
        }
        continue;
      }
      sf_count_t frames = lib_->readf_float(file_, block_.data(), kBlockFrames);
      if (frames > 0) {
        lib_->AudioStreamPut(convert_, block_.data(), int(frames * fileChannels_ * sizeof(float)));
        readSinceStart = true;
      }
      if (frames == kBlockFrames) continue;
      // The end of the file (or a read error). A looping sound starts over,
      // unless it gave nothing since its last start: then it is empty.
      if (loop_ && readSinceStart && lib_->seek(file_, 0, SEEK_SET) == 0) {
        readSinceStart = false;
        continue;
      }
      lib_->AudioStreamFlush(convert_);
      drained_ = true;
    }
    for (int i = 0; i < filled; ++i) out[i] *= volume_;
  }
  std::fill(out + filled, out + samples, 0.0f);
}
