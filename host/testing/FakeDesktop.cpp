/*
 * Each dialog records its request, then takes the next queued answer. With the queue empty, it
 * falls back to cancelled, or to the style's default button for a message box.
 */
#include "host/testing/FakeDesktop.h"

#include "host/desktop/MessageBoxStyle.h"

std::optional<std::vector<std::u16string>> FakeDesktop::ChooseFiles(const FileDialogRequest& request) {
  fileRequests.push_back(request);
  if (fileAnswers.empty()) return std::nullopt;
  std::vector<std::u16string> answer = std::move(fileAnswers.front());
  fileAnswers.pop_front();
  // An empty answer is taken from the queue and reported as cancelled.
  if (answer.empty()) return std::nullopt;
  return answer;
}

std::optional<std::u16string> FakeDesktop::ChooseFolder(const FolderDialogRequest& request) {
  folderRequests.push_back(request);
  if (folderAnswers.empty()) return std::nullopt;
  std::u16string answer = std::move(folderAnswers.front());
  folderAnswers.pop_front();
  // An empty folder answer is returned as an empty string.
  return answer;
}

int32_t FakeDesktop::ShowMessageBox(const MessageBoxRequest& request) {
  messageBoxRequests.push_back(request);
  if (messageBoxAnswers.empty()) return ReadMessageBoxStyle(request.style).defaultButton;
  const int32_t answer = messageBoxAnswers.front();
  messageBoxAnswers.pop_front();
  return answer;
}
