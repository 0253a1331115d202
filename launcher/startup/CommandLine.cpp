/*
 * Reads the launcher's command line into a LauncherCommand and builds the self-update stage lines.
 * The open value travels percent-encoded both ways, so StageCommandLine's output parses back
 * through ParseLauncherCommandLine.
 */
#include "launcher/startup/CommandLine.h"

#include "common/system/FileOps.h"
#include "common/text/KeyValueList.h"
#include "common/text/UrlText.h"

namespace {

std::u16string Decoded(std::u16string text) { return UrlDecodeW(text); }

std::u16string Encoded(std::u16string text) { return UrlEncodeComponentW(text); }

}  // namespace

LauncherCommand ParseLauncherCommandLine(std::u16string_view text) {
  LauncherCommand command;
  // An existing path wins over item parsing, so a file name holding ':' or ',' is never split into
  // items.
  if (!text.empty() && PathExists(text)) {
    command.openPlain = text;
    command.openEncoded = Encoded(command.openPlain);
    return command;
  }
  KeyValueMapW items;
  ParseKeyValueList(text, u':', u',', items);
  // Kept exactly as given, not re-encoded, so the next stage receives it unchanged.
  command.openEncoded = items[u"open"];
  command.openPlain = Decoded(command.openEncoded);
  command.updatePath = Decoded(items[u"update"]);
  command.deletePath = Decoded(items[u"del"]);
  return command;
}

std::u16string StageCommandLine(std::u16string_view key, std::u16string_view path, std::u16string_view openEncoded) {
  return std::u16string(key) + u":" + Encoded(std::u16string(path)) + u",open:" + std::u16string(openEncoded);
}
