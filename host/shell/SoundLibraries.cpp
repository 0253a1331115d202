#include "host/shell/SoundLibraries.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "common/debug/DebugOutput.h"
#include "common/text/Utf.h"

namespace {

// The names the libraries are installed under (their sonames).
constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";
constexpr char kSndfileLibrary[] = "libsndfile.so.1";
// ALSA's library, which SDL opens itself when it tries ALSA's devices.
constexpr char kAlsaLibrary[] = "libasound.so.2";

// ALSA's error handler (snd_lib_error_handler_t): what ALSA says while SDL
// looks for a device (a machine without a sound card makes it say a lot)
// is debug output, not the user's terminal.
void AlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
  if (!DebugOutputEnabled()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DebugPrintW("[INFO]Sound: ALSA {}:{} {}: {} ({})\n", Utf8ToWide(file ? file : ""), line,
              Utf8ToWide(function ? function : ""), Utf8ToWide(text), error);
}

// Gives ALSA's messages to AlsaMessage when its library is there; SDL then
// opens the same library and keeps the handler.
void QuietAlsa() {
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  void* alsa = ::dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(AlsaMessage);
}

// Opens a library for good: the process keeps it until it ends.
void* OpenLibrary(const char* name, std::string& why) {
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) why = ::dlerror();
  return library;
}

template <typename Function>
bool Find(void* library, const char* name, Function& function, std::string& why) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!function) why = std::string("the sound library has no ") + name;
  return function != nullptr;
}

bool Load(SoundLibraries& s, std::string& why) {
  QuietAlsa();
  void* sdl = OpenLibrary(kSdlLibrary, why);
  void* sndfile = sdl ? OpenLibrary(kSndfileLibrary, why) : nullptr;
  return sndfile && Find(sdl, "SDL_InitSubSystem", s.InitSubSystem, why) &&
         Find(sdl, "SDL_QuitSubSystem", s.QuitSubSystem, why) &&
         Find(sdl, "SDL_SetHintWithPriority", s.SetHintWithPriority, why) &&
         Find(sdl, "SDL_ResetHint", s.ResetHint, why) && Find(sdl, "SDL_GetError", s.GetError, why) &&
         Find(sdl, "SDL_OpenAudioDevice", s.OpenAudioDevice, why) &&
         Find(sdl, "SDL_CloseAudioDevice", s.CloseAudioDevice, why) &&
         Find(sdl, "SDL_PauseAudioDevice", s.PauseAudioDevice, why) &&
         Find(sdl, "SDL_LockAudioDevice", s.LockAudioDevice, why) &&
         Find(sdl, "SDL_UnlockAudioDevice", s.UnlockAudioDevice, why) &&
         Find(sdl, "SDL_GetCurrentAudioDriver", s.GetCurrentAudioDriver, why) &&
         Find(sdl, "SDL_NewAudioStream", s.NewAudioStream, why) &&
         Find(sdl, "SDL_AudioStreamPut", s.AudioStreamPut, why) &&
         Find(sdl, "SDL_AudioStreamGet", s.AudioStreamGet, why) &&
         Find(sdl, "SDL_AudioStreamFlush", s.AudioStreamFlush, why) &&
         Find(sdl, "SDL_FreeAudioStream", s.FreeAudioStream, why) &&
         Find(sdl, "SDL_TLSCleanup", s.TLSCleanup, why) && Find(sndfile, "sf_open_fd", s.open_fd, why) &&
         Find(sndfile, "sf_close", s.close, why) && Find(sndfile, "sf_readf_float", s.readf_float, why) &&
         Find(sndfile, "sf_seek", s.seek, why) && Find(sndfile, "sf_strerror", s.strerror, why);
}

}  // namespace

const SoundLibraries* SoundLibraries::Get(std::string* why) {
  struct Loaded {
    SoundLibraries functions{};
    std::string why;
    bool ok = Load(functions, why);
  };
  static const Loaded loaded;
  if (!loaded.ok && why) *why = "sound libraries: " + loaded.why;
  return loaded.ok ? &loaded.functions : nullptr;
}
