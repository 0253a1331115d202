#pragma once

#include <SDL2/SDL.h>
#include <sndfile.h>

#include <string>

// The two libraries of the sound preview, SDL2 (the audio device) and
// libsndfile (decoding), opened when the preview is first set up rather than
// linked into the program: together with the libraries they pull in (sound
// servers, codecs) they would otherwise add to every start of the program,
// before the first line of it runs.
//
// Each member is the library's function of the same name without its
// prefix ("SDL_" or "sf_").
struct SoundLibraries {
  // SDL2
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_SetHintWithPriority) SetHintWithPriority;
  decltype(&SDL_ResetHint) ResetHint;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_LockAudioDevice) LockAudioDevice;
  decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
  decltype(&SDL_NewAudioStream) NewAudioStream;
  decltype(&SDL_AudioStreamPut) AudioStreamPut;
  decltype(&SDL_AudioStreamGet) AudioStreamGet;
  decltype(&SDL_AudioStreamFlush) AudioStreamFlush;
  decltype(&SDL_FreeAudioStream) FreeAudioStream;
  decltype(&SDL_TLSCleanup) TLSCleanup;
  // libsndfile
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_close) close;
  decltype(&sf_readf_float) readf_float;
  decltype(&sf_seek) seek;
  decltype(&sf_strerror) strerror;

  // The libraries, opened and their functions found on the first call (from
  // any thread; later calls wait for it and get the same answer). Null when
  // a library or one of its functions is missing; why then says which.
  static const SoundLibraries* Get(std::string* why);
};
