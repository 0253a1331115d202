#pragma once

#include <functional>
#include <string_view>

// Messages to the user: the one place where the programs ask or tell the
// user something in a message box.
//
// A program with a user interface installs a presenter (a message box of its
// toolkit) when the session is interactive (IsInteractiveSession). Without a
// presenter every message goes to stderr as UTF-8, CR LF written as LF,
// ended by a line feed, and takes its default answer, so a headless run
// never waits for anybody. The toolkit stays out of this library.

enum class MessageIcon { kNone, kError, kWarning, kInformation };
enum class MessageButtons { kOk, kRetryCancel };
enum class MessageAnswer { kOk, kRetry, kCancel };

struct MessageRequest {
  std::u16string_view text;
  MessageIcon icon = MessageIcon::kError;
  MessageButtons buttons = MessageButtons::kOk;
  // What a run without a presenter answers, and the button a presenter
  // focuses.
  MessageAnswer defaultAnswer = MessageAnswer::kOk;
};

using MessagePresenter = std::function<MessageAnswer(const MessageRequest& request)>;

// Installs presenter (an empty one: stderr again) for every later message,
// from any thread; returns the one it replaces. A presenter may be called
// from any thread and must show the message on the right one itself.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// True when a message box can be shown and answered: the environment
// variable ZAN_NONINTERACTIVE is not "1" and there is a display (DISPLAY or
// WAYLAND_DISPLAY is set).
bool IsInteractiveSession();

// Shows the message through the presenter, or writes it to stderr and
// returns request.defaultAnswer. Reasons (common/reason/Reason.h) in the
// text are said in English.
MessageAnswer ShowMessage(const MessageRequest& request);

// An error message with an OK button.
inline void ShowError(std::u16string_view text) { ShowMessage({text, MessageIcon::kError}); }
