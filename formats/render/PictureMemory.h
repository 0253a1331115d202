#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The memory that pictures drawn at one time may take, shared by everything
// in the program that draws them (the application gives it; the formats
// only take from it). An operation that draws frames takes its share before
// it draws each one and hands it back when the frame is done, so that its
// frames and those drawn elsewhere never hold more than the whole.
class PictureMemory {
 public:
  // Bytes taken, handed back when the share goes.
  class Share {
   public:
    virtual ~Share() = default;
    // Hands back what passes bytes (nothing when it holds less).
    virtual void Keep(uint64_t bytes) = 0;
  };

  virtual ~PictureMemory() = default;
  // Takes bytes, waiting a while when they are in use. Null, with why (the
  // reason for the user), when they are more than the whole or do not come
  // free in time.
  virtual std::unique_ptr<Share> Take(uint64_t bytes, std::string& why) = 0;
};

// A share of a PictureMemory; empty where nothing is counted.
using PictureShare = std::unique_ptr<PictureMemory::Share>;

// Takes bytes of memory into share (the share held before goes first).
// Without a memory nothing is counted and the result is true. False, with
// why, when the memory refuses them.
inline bool TakePictureShare(PictureMemory* memory, uint64_t bytes, PictureShare& share, std::string& why) {
  share.reset();
  if (!memory) return true;
  share = memory->Take(bytes, why);
  return share != nullptr;
}

// Hands back what passes bytes of a share, when there is one.
inline void KeepPictureShare(PictureShare& share, uint64_t bytes) {
  if (share) share->Keep(bytes);
}
