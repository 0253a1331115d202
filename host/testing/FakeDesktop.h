#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/desktop/DesktopPorts.h"
#include "host/desktop/DialogPort.h"
#include "host/desktop/KeyStatePort.h"
#include "host/desktop/WindowPort.h"

// A desktop for the tests: a window that records what it is asked to do,
// dialogs that give queued answers and record their requests, and keys that
// the test presses. Used on one thread, as the page's functions use it.
class FakeDesktop final : public WindowPort, public DialogPort, public KeyStatePort {
 public:
  DesktopPorts Ports() { return {this, this, this}; }

  // The window.
  bool hasWindow = true;
  std::u16string title = u"Zan Carvester";
  std::vector<TitleAction> actions;
  int flashes = 0;

  // Answers, taken in order; an empty one, or none left: cancelled (a
  // message box: its default button).
  std::deque<std::vector<std::u16string>> fileAnswers;
  std::deque<std::u16string> folderAnswers;
  std::deque<int32_t> messageBoxAnswers;
  std::vector<FileDialogRequest> fileRequests;
  std::vector<FolderDialogRequest> folderRequests;
  std::vector<MessageBoxRequest> messageBoxRequests;

  std::set<int32_t> keysDown;

  bool HasWindow() override { return hasWindow; }
  void Act(TitleAction action) override { actions.push_back(action); }
  std::u16string Title() override { return title; }
  bool Flash() override {
    ++flashes;
    return true;
  }

  std::optional<std::vector<std::u16string>> ChooseFiles(const FileDialogRequest& request) override;
  std::optional<std::u16string> ChooseFolder(const FolderDialogRequest& request) override;
  int32_t ShowMessageBox(const MessageBoxRequest& request) override;

  bool IsKeyDown(int32_t virtualKey) override { return keysDown.count(virtualKey) != 0; }
};
