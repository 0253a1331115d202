/*
 * Gets the extension's name and script file from the server options, reads that file from the UI
 * packs and turns its UTF-8 bytes into UTF-16; name is filled even when the read fails.
 */
#include "host/script/ScriptExtension.h"

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "host/core/ZANKaCore.h"

bool ReadExtensionScript(ZANKaCore& core, std::u16string& name, std::u16string& script) {
  std::u16string file;
  core.GetServerOption(u"Zan_Carvester/name", name);
  core.GetServerOption(u"Zan_Carvester/extension", file);
  KaMemStream bytes;
  if (!core.uiFiles().Read(file, bytes)) return false;
  script = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.GetSize()));
  return true;
}
