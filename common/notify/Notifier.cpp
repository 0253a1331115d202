/*
 * Routes every message through one process-wide presenter, held in a function-local static and
 * guarded by presenterLock. ShowMessage copies the presenter out under the lock and calls it after
 * the lock is released, so a presenter may call SetMessagePresenter or ShowMessage without
 * deadlock.
 */
#include "common/notify/Notifier.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"

namespace {

std::mutex presenterLock;
MessagePresenter& Presenter() {
  static MessagePresenter presenter;
  return presenter;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
  const std::lock_guard lock(presenterLock);
  std::swap(Presenter(), presenter);
  return presenter;
}

bool IsInteractiveSession() {
  const char* quiet = std::getenv("ZAN_NONINTERACTIVE");
  // Only exactly "1" turns interactivity off; "0" or any other value leaves the display check to
  // decide.
  if (quiet != nullptr && std::strcmp(quiet, "1") == 0) return false;
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

MessageAnswer ShowMessage(const MessageRequest& asked) {
  // Reasons inside a message are said in English, as the messages are.
  const std::u16string said = ReasonsInEnglish(asked.text);
  MessageRequest request = asked;
  request.text = said;
  MessagePresenter presenter;
  {
    const std::lock_guard lock(presenterLock);
    presenter = Presenter();
  }
  if (presenter) return presenter(request);
  std::string text = WideToUtf8(request.text);
  // Each pass erases only the CR of the first CR LF, so "a\r\nb" becomes "a\nb" while a lone CR
  // stays.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  if (text.empty() || text.back() != '\n') text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return request.defaultAnswer;
}
