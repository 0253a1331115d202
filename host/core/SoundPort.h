#pragma once

#include <functional>
#include <string>

// The sound preview as the application core sees it: one channel, one sound
// at a time. The program supplies the implementation (a player over the
// system's audio); the core owns it and calls it from the GUI thread and from
// its own construction and destruction, never from two threads at once.
class SoundPort {
 public:
  virtual ~SoundPort() = default;

  // Sets the player up; called once by the core's constructor, whose result
  // does not depend on it. A player that fails here makes every Play fail.
  virtual bool Init() = 0;
  // Stops the previous sound (deleting its file when it was so marked), then
  // streams the file at path from a paused start at volume 0.8, looping when
  // loop is set. deleteAfter: the file is deleted once this sound is stopped,
  // replaced or shut down, also when this Play fails. False when the file
  // cannot be opened or decoded or the player does not work.
  virtual bool Play(const std::u16string& path, bool deleteAfter, bool loop) = 0;
  // Stops the current sound and deletes its file when it was so marked. True
  // with nothing playing.
  virtual bool Stop() = 0;
  // Whether the channel is playing; false after a sound that does not loop
  // has ended.
  virtual bool IsPlaying() = 0;
  // Releases the current sound (deleting a marked file) and the player;
  // called once by the core's destructor.
  virtual bool Shutdown() = 0;

  // A marked file for which keep answers true when its time comes is not
  // deleted: the core keeps the files of open archives so. Set once, before
  // the first Play.
  void KeepFilesWhere(std::function<bool(const std::u16string& path)> keep) { keep_ = std::move(keep); }

 protected:
  // Whether a marked file may be deleted now.
  bool MayDelete(const std::u16string& path) const { return !keep_ || !keep_(path); }

 private:
  std::function<bool(const std::u16string& path)> keep_;
};
