#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "common/stream/KaMemStream.h"
#include "formats/sprite/VroImgTex.h"

// The decoded pictures of textures (VroImgTex::pixels), kept so that the
// frames cut out of one texture decode it once, within a bound in bytes: to
// make room for a new picture, the pictures used least recently are dropped
// first (their textures' pixels become null again). A picture larger than
// the whole bound is not kept. Not safe for concurrent use: it belongs to one
// archive and is used under that archive's lock.
class VroTextureCache {
 public:
  static constexpr uint64_t kDefaultLimit = uint64_t{256} << 20;

  // True, marking it as just used, when the texture's picture is kept here.
  bool Use(const VroImgTex& texture);
  // Keeps pixels as the texture's picture (the texture then holds them),
  // dropping least recently used pictures to make room, and returns null.
  // A picture larger than the limit is handed back instead, for the caller's
  // use at hand.
  std::unique_ptr<KaMemStream> Keep(const std::shared_ptr<VroImgTex>& texture, std::unique_ptr<KaMemStream> pixels);
  // Drops every picture.
  void Clear();
  // Sets the bound, dropping at once what passes it.
  void SetLimit(uint64_t bytes);
  uint64_t Limit() const { return limit_; }
  // The bytes of the pictures kept.
  uint64_t Bytes() const { return bytes_; }

 private:
  struct Kept {
    std::shared_ptr<VroImgTex> texture;
    uint64_t bytes;
  };
  // Drops least recently used pictures until `room` more bytes fit.
  void MakeRoom(uint64_t room);

  uint64_t limit_ = kDefaultLimit;
  uint64_t bytes_ = 0;
  std::list<Kept> order_;  // most recently used first
  std::unordered_map<const VroImgTex*, std::list<Kept>::iterator> where_;
};
