#pragma once

#include <string>
#include <string_view>

#include "common/system/NamedLock.h"

class ZANKaCore;

// The main program's start-up, up to the browser: everything that decides
// whether the program runs at all. It needs no display, so tests run it.
//
// In this order:
// 1. A runtime folder that is not ours alone (RuntimeFolder.h: for example
//    /tmp/movra-<uid> made first by another user) stops the start with a
//    message that says why: the named locks and the hand-off live there.
// 2. The program's folder is recorded in the settings store
//    (HKEY_CURRENT_USER\Software\Movra\Zan_Carvester, value "3.0"). An
//    earlier version that runs (the named lock "Mutex_Carvester_Suite" is
//    held) stops the start.
// 3. The hand-off: the command line's "pin" item names the launcher's
//    objects (ReceiveHandOff); the data become the launch options
//    (ZANKaCore::LoadServerOptions). Without a pin the fixed hand-off
//    "ZAN_CARVESTER" is read; when it is missing or not valid the program
//    ends without a word.
// 4. The launch option "Zan_Carvester/openfiles" becomes the pending files.
// 5. The UI packs: the files under the program folder's
//    "Zan_Carvester/uipaks/folder" that match "Zan_Carvester/uipaks/filename",
//    opened with "Zan_Carvester/uipaks/key".
// 6. One instance: the named lock "Movra_Mutex_Zan_Carvester" is taken and
//    held; when another instance holds it, the start stops unless
//    "Zan_Carvester/multiprocess" is true.
// Every stop with a message shows it through the notifier (Notifier.h).

struct StartUpOutcome {
  // False: the program ends now with exitCode.
  bool proceed = false;
  // 1 when the start failed with a message; 0 for a start that ends
  // without one (no hand-off).
  int exitCode = 0;
  // The single-instance lock (not held when "multiprocess" let a second
  // instance run), for the core to hold until it is gone
  // (ZANKaCore::HoldInstanceLock).
  NamedLock instanceLock;
  std::u16string pendingOpenFiles;
};

// commandLine: items separated by ',', each a key, ':' and a value (the
// launcher passes " pin:<id>").
StartUpOutcome RunStartUp(ZANKaCore& core, std::u16string_view commandLine);

// The messages of the start-up.
inline constexpr std::u16string_view kSettingsMessage =
    u"错误：无法访问系统设置！请以管理员身份员身份重新运行。\r\n\r\nError: Please restart the program with "
    u"Administrator rights!";
inline constexpr std::u16string_view kOldVersionMessage =
    u"错误：请关闭旧版本软件！\r\n\r\nError: Please close the old version program!";
inline constexpr std::u16string_view kResourcesMessage =
    u"错误：无法载入资源文件。\r\nError : Load resource files failed.";
inline constexpr std::u16string_view kSecondInstanceMessage =
    u"错误：程序已经运行，不允许运行超过一个进程！\r\n\r\nError: Only one process running at a time!";
