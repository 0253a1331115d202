#pragma once

#include <string>
#include <string_view>

// The launcher's messages to the user, word for word: the Chinese text, CR
// LF, then the English one. Shown through the notifier (common/notify).

namespace launcher_messages {

inline constexpr std::u16string_view kFolderNotWritable =
    u"错误：应用程序目录无权写入。\r\nError : The program folder can't write.";
inline constexpr std::u16string_view kLauncherBusy =
    u"错误：请等待加载进程执行完毕再执行！\r\n\r\nError: Please wait for a while!";
// The downloaded launcher ("NewLauncher.dat") started other than by a
// self-update.
inline constexpr std::u16string_view kDownloadedLauncherAlone =
    u"错误：NewLauncher.dat 是自动更新下载的启动器，只能由更新过程启动。请运行程序目录中的启动器。\r\nError : "
    u"NewLauncher.dat is a launcher that a self-update downloaded, and only the self-update starts it. Please start "
    u"the launcher in the program folder.";
inline constexpr std::u16string_view kOldLauncherNotReplaced = u"ERROR : 0001";
inline constexpr std::u16string_view kNewLauncherNotCopied = u"ERROR : 0002";
inline constexpr std::u16string_view kCannotWriteConfiguration =
    u"错误：无法写入配置文件！\r\n\r\nError: Can't write application's configuration file!";
inline constexpr std::u16string_view kWrongConfiguration =
    u"错误：错误的配置文件，请重新安装软件！\r\n\r\nError: Wrong application's configuration file!";
inline constexpr std::u16string_view kResourcesNeedUpdate =
    u"提醒：请关闭其他程序实例，需要更新资源。\r\nInfo : Please close all other programs. the application "
    u"resources need update.";
inline constexpr std::u16string_view kCannotWriteFile = u"错误：无法写入文件。\r\nError : The program can't write file. ";
inline constexpr std::u16string_view kCannotDownload =
    u"错误：无法下载文件，确保网络通畅，并再试一次。\r\nError : The program can't download file.";
inline constexpr std::u16string_view kCannotUpdateFile =
    u"错误：无法更新文件。请关闭其他程序再试一次。\r\nError : The program can't update file. ";
inline constexpr std::u16string_view kCannotUncompress =
    u"错误：无法解压文件。数据有误，请重新执行更新程序。\r\nError : The program can't uncompress data. Please try it "
    u"again";

// A message of the list above with the reason behind it (which file, which
// digests, the system's text for an error) on a line of its own below.
std::u16string WithReason(std::u16string_view message, std::string_view reason);

// "The file <path> is in use", asked with Retry and Cancel.
std::u16string FileInUse(std::u16string_view path);
// The program (or a new launcher) could not be started; error is an errno
// value, shown with the system's text for it.
std::u16string CannotStart(int error);
// The hand-off objects could not be made; error as above.
std::u16string CannotCreateHandOff(int error);
// The list of update servers given in the environment is not usable.
std::u16string BadServerList(std::u16string_view why);

}  // namespace launcher_messages
