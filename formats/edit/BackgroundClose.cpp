/*
 * Hands ownership of the descriptor to a detached thread, whose Reset closes it.
 */
#include "formats/edit/BackgroundClose.h"

#include <thread>
#include <utility>

void CloseInBackground(UniqueFd fd) {
  if (!fd) return;
  std::thread([owned = std::move(fd)]() mutable { owned.Reset(); }).detach();
}
