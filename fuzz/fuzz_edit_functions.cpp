// The page's editing functions called with any arguments, in any order, on
// fresh copies of a small archive and a second one: every call must be
// answered without crashing, and afterwards both archives must parse and no
// temporary or backup file may be left beside them. Arguments come from a
// dictionary of the names, lists, paths and options that reach the editors'
// paths, mixed with values of every kind; workers run with and without a
// page callback, the page answering reports and questions in every way.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptDispatcher.h"

namespace fs = std::filesystem;

namespace {

// A page that answers at once: with the answers the input chose, then 0 (so
// that "ask again" cannot go on for ever).
class AnsweringPage final : public PagePort {
 public:
  void Prepare(std::vector<int32_t> answers) {
    answers_ = std::move(answers);
    next_ = 0;
  }
  void PostCall(const PageCallTarget&, std::vector<ScriptValue>, Answered answered) override {
    const size_t at = next_.fetch_add(1);
    answered({PageAnswer::Integer, at < answers_.size() ? answers_[at] : 0});
  }
  void ReleaseFunction(uint64_t) override {}
  void PostTaskbarProgress(bool, int32_t) override {}

 private:
  std::vector<int32_t> answers_;
  std::atomic<size_t> next_{0};
};

constexpr const char16_t* kFunctions[] = {
    u"zanka_FillFile",        u"zanka_SwapSubFile",       u"zanka_RelinkSubFile",     u"zanka_RenameSubFile",
    u"zanka_ReplaceSubFile",  u"zanka_EmptyImgTexture",   u"zanka_CreateVRO",         u"zanka_CreateImg",
    u"zanka_RemoveImg",       u"zanka_MergeImg",          u"zanka_PasswordFile",      u"zanka_TransformImg",
    u"zanka_RelinkTexture",   u"zanka_RelinkTextureBatch", u"zanka_EmptyTexture",     u"zanka_ModifyCoords",
    u"zanka_ModifyTextures",  u"zanka_CreateTextureNode", u"zanka_RemoveTextureNode", u"zanka_ModifyPalette",
    u"zanka_SwapPalette",     u"zanka_CreatePalette",     u"zanka_RemovePalette",     u"OpenPaletteFile",
    u"SavePaletteFile",
};

struct Fuzzer {
  fs::path work;      // the template and the run folder
  fs::path run;       // where each input's copies live
  std::u16string key, other;
  std::vector<std::u16string> words;  // the dictionary
  AnsweringPage page;
  ZANKaCore core{[] {
    ZANKaCoreSettings settings;
    settings.programFolder = u"/nonexistent/";
    settings.archiveLockWait = std::chrono::milliseconds(2000);
    return settings;
  }()};
  ScriptDispatcher dispatcher{core, page, MakeScriptFunctionTable()};

  Fuzzer() {
    char folder[] = "/tmp/zan-fuzz-edit-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    work = folder;
    run = work / "run";
    // Relative paths the page gives land in a folder of the fuzzer's own.
    fs::create_directory(work / "current");
    fs::current_path(work / "current");
    static const fs::path removed = work;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(removed, ignored);
    });
    const std::string builder = std::string(ZAN_SOURCE_DIR) + "/tests/api/edit_fixtures.py";
    const std::string picture =
        "from PIL import Image; Image.new('RGBA', (3, 2), (9, 80, 200, 128)).save('" + (work / "template/pic.png").string() + "')";
    if (std::system(("/usr/bin/python3 '" + builder + "' '" + (work / "template").string() + "'").c_str()) != 0 ||
        std::system(("/usr/bin/python3 -c \"" + picture + "\"").c_str()) != 0)
      std::abort();
    key = Utf8ToWide((run / "edit.vro").string());
    other = Utf8ToWide((run / "other.vro").string());
    const std::u16string in = Utf8ToWide(run.string()) + u"/";
    words = {key, other, in + u"./edit.vro", in + u"new.vro", in + u"t.img", in + u"p.pal", in + u"pic.png",
             in + u"entries/sprite_v6.img", in + u"entries", u"sprite/v2.img", u"sprite/v4.img", u"sprite/v6.img",
             u"SPRITE/V2.IMG", u"a.bin", u"b.bin", u"\u00070", u"\u00072", u"missing", u"", u"0", u"1", u"2", u"-1",
             u"0,1", u"1,,2", u"2,", u" 1 , 0 ", u"a.bin\nb.bin", u"a.bin\n", u"new.img\nx.img", u"H", u"hf", u"xyr",
             u"whR", u"OFC", u"PALETTEINDEX=1", other + u"|sprite/red.img", key + u"|sprite/v6.img?PALETTEINDEX=2",
             other + u"|sprite/red.img|x\n" + key + u"|sprite/v4.img", u"?PALETTEINDEX=1", in + u"pic.png\n" + in};
  }
};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

ScriptValue MakeValue(Fuzzer& fuzzer, Bytes& bytes, bool callbacks) {
  const uint8_t kind = bytes.Next();
  switch (kind % 8) {
    case 0:
    case 1:
    case 2: return ScriptValue::String(fuzzer.words[bytes.Next() % fuzzer.words.size()]);
    case 3: return ScriptValue::Int32(static_cast<int8_t>(bytes.Next()));
    case 4: return ScriptValue::UInt32(0xFF000000u | bytes.Next() << 16 | bytes.Next());
    case 5: {
      std::vector<ScriptValue> elements;
      for (size_t n = bytes.Next() % 5; n > 0; --n) {
        if (bytes.Next() % 4 == 0) {
          elements.push_back(ScriptValue::Array({ScriptValue::Int32(bytes.Next()), ScriptValue::Int32(7)}));
        } else {
          elements.push_back(ScriptValue::UInt32(0x80000000u | bytes.Next() << 8 | bytes.Next()));
        }
      }
      return ScriptValue::Array(std::move(elements));
    }
    case 6:
      if (callbacks) return ScriptValue::Function(1, u"function () {}");
      return ScriptValue::Other(ScriptOtherClass::Null, u"null", 0);
    default: return ScriptValue();
  }
}

// The open archives must parse (one that is not open may have been written
// over at the page's asking), and nothing of an edit may stay beside them.
void CheckArchives(Fuzzer& fuzzer) {
  for (const std::u16string& path : fuzzer.core.archives().Paths()) {
    Vro archive;
    if (!archive.Open(path) || !archive.Parse()) std::abort();
  }
  for (const auto& entry : fs::directory_iterator(fuzzer.run)) {
    if (entry.path().filename().string().front() == '.') std::abort();
  }
}

// The run's folder made anew from the template. libFuzzer's timer signal
// may interrupt the copy (its handler does not restart system calls): the
// copy is made again then.
void FreshRun(Fuzzer& fuzzer) {
  for (;;) {
    std::error_code error;
    fs::remove_all(fuzzer.run, error);
    if (!error) fs::copy(fuzzer.work / "template", fuzzer.run, fs::copy_options::recursive, error);
    if (!error) return;
    if (error != std::errc::interrupted) throw fs::filesystem_error("cannot make the run's folder", error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fuzzer* fuzzer = new Fuzzer;
  Bytes bytes(data, size);
  fuzzer->core.archives().CloseAllArchives();
  FreshRun(*fuzzer);
  const uint8_t setup = bytes.Next();
  fuzzer->dispatcher.Call(u"zanka_ParseFile", {ScriptValue::String(fuzzer->key)});
  if (setup & 1) fuzzer->dispatcher.Call(u"zanka_ParseFile", {ScriptValue::String(fuzzer->other)});
  const bool callbacks = (setup & 2) != 0;
  std::vector<int32_t> answers;
  for (size_t n = bytes.Next() % 6; n > 0; --n) answers.push_back(static_cast<int32_t>(bytes.Next() % 5) - 1);
  fuzzer->page.Prepare(std::move(answers));

  for (size_t calls = bytes.Next() % 4 + 1; calls > 0 && !bytes.Empty(); --calls) {
    const char16_t* name = kFunctions[bytes.Next() % std::size(kFunctions)];
    std::vector<ScriptValue> args;
    // Mostly the open archive first, as the page calls them.
    if (bytes.Next() % 4 != 0) args.push_back(ScriptValue::String(fuzzer->key));
    for (size_t n = bytes.Next() % 8; n > 0; --n) args.push_back(MakeValue(*fuzzer, bytes, callbacks));
    fuzzer->dispatcher.Call(name, std::move(args));
  }
  fuzzer->core.workers().WaitAll();
  CheckArchives(*fuzzer);
  return 0;
}
