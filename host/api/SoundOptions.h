#pragma once

#include <string>

// The option words of the page's sound functions: "AUTOREMOVE," deletes the
// file once the sound has stopped, "LOOP," repeats it. A ',' is put behind a
// text that is not empty, then each word is looked for as written (letter
// case counts), so "LOOP,AUTOREMOVE" has both.
struct SoundOptions {
  bool deleteAfter = false;
  bool loop = false;
};

inline SoundOptions ReadSoundOptions(std::u16string words) {
  if (!words.empty()) words += u',';
  return {words.find(u"AUTOREMOVE,") != std::u16string::npos, words.find(u"LOOP,") != std::u16string::npos};
}
