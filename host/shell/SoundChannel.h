#pragma once

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;
struct SoundLibraries;

// The one sound channel of the preview: a sound file streamed through
// libsndfile to an SDL audio device.
//
// Only one sound exists at a time; Play stops the previous one. A playback
// starts paused, gets the volume 0.8 and is then unpaused, so its first
// samples are already at that volume. The file is read a block at a time in
// SDL's audio thread, converted to the device's rate and channels, and never
// loaded whole. A looping sound starts over at its end; any other ends by
// itself, after which IsPlaying is false but the sound stays current (its
// file open) until Stop or the next Play.
//
// Init opens the sound libraries (SoundLibraries.h) and the default device;
// when no device opens (no sound server, no card, a headless run) it falls
// back to SDL's "dummy" driver, which consumes the sound at real-time speed
// without output, so the page still sees a sound play and end. All members are called from one thread at a
// time (the GUI thread); the audio thread only reads what they set, under
// the device's lock.
class SoundChannel {
 public:
  static constexpr float kVolume = 0.8f;

  SoundChannel() = default;
  ~SoundChannel();
  SoundChannel(const SoundChannel&) = delete;
  SoundChannel& operator=(const SoundChannel&) = delete;

  // Sets up SDL audio and opens the device (see above). True when a device
  // is open; true at once when it already is. False without the sound
  // libraries.
  bool Init();
  // Stops the current sound and closes the device and SDL audio.
  void Shutdown();
  // For a thread that called Init and is about to end: SDL lets go of what
  // it keeps for that thread (its error text), which it would keep for good.
  void LeaveThread();

  // Opens the file (UTF-8 path) and starts it. False when there is no
  // device or the file cannot be opened or decoded; the previous sound has
  // been stopped either way. LastError says why.
  bool Play(const std::string& path, bool loop);
  // Stops and forgets the current sound; true also when there is none.
  void Stop();
  // True while the current sound has samples left to give (always, for a
  // looping one).
  bool IsPlaying() const;

  // The SDL driver in use ("pulseaudio", "alsa", "dummy", "disk", ...), empty
  // when there is no device.
  std::string DriverName() const;
  const std::string& LastError() const { return error_; }

 private:
  static void Feed(void* self, Uint8* stream, int length);
  void FeedLocked(float* out, int samples);
  bool OpenDevice();
  void CloseSound();

  const SoundLibraries* lib_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  bool ownsSdl_ = false;
  bool forcedDummy_ = false;

  // Shared with the audio thread under SDL_LockAudioDevice.
  sf_private_tag* file_ = nullptr;
  SDL_AudioStream* convert_ = nullptr;
  int fileChannels_ = 0;
  bool loop_ = false;
  bool paused_ = true;
  bool drained_ = false;  // the file is read to its end and the converter flushed
  bool ended_ = false;    // ... and every converted sample was given out
  float volume_ = kVolume;
  std::vector<float> block_;

  std::string error_;
};
