#pragma once

#include <string>

class ZANKaCore;

// The message shown when the extension's script is missing from the UI packs.
inline constexpr char16_t kScriptMissingMessage[] =
    u"错误：无法载入脚本文件，请联网重新运行软件。\r\nError : Load script files failed.";

// The extension that declares the native functions: its name (launch option
// "Zan_Carvester/name") and its script, the UI file named by the launch
// option "Zan_Carvester/extension" read as UTF-8 (a missing option counts as
// empty). False when the UI packs hold no such file; an empty file gives an
// empty script.
bool ReadExtensionScript(ZANKaCore& core, std::u16string& name, std::u16string& script);
