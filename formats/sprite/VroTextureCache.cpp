/*
 * Keeps decoded texture pictures in a list ordered by last use, with a map from each texture to
 * its list node, so Use and Keep reach an entry without a search. bytes_ is the sum of the kept
 * entries' sizes. MakeRoom keeps that sum within limit_ by dropping entries from the list's back,
 * nulling each dropped texture's pixels. Keep replaces an earlier entry for the same texture, and
 * Clear nulls every kept texture's pixels.
 */
#include "formats/sprite/VroTextureCache.h"

#include <utility>

bool VroTextureCache::Use(const VroImgTex& texture) {
  const auto it = where_.find(&texture);
  if (it == where_.end()) return false;
  order_.splice(order_.begin(), order_, it->second);
  return true;
}

std::unique_ptr<KaMemStream> VroTextureCache::Keep(const std::shared_ptr<VroImgTex>& texture,
                                                   std::unique_ptr<KaMemStream> pixels) {
  // The size counted is the buffer's capacity, the memory it holds, not its content length.
  const uint64_t bytes = pixels->GetCapacity();
  if (bytes > limit_) return pixels;
  const auto old = where_.find(texture.get());
  if (old != where_.end()) {
    bytes_ -= old->second->bytes;
    order_.erase(old->second);
    where_.erase(old);
  }
  MakeRoom(bytes);
  texture->pixels = std::move(pixels);
  order_.push_front({texture, bytes});
  where_[texture.get()] = order_.begin();
  bytes_ += bytes;
  return nullptr;
}

void VroTextureCache::Clear() {
  for (Kept& kept : order_) kept.texture->pixels.reset();
  order_.clear();
  where_.clear();
  bytes_ = 0;
}

void VroTextureCache::SetLimit(uint64_t bytes) {
  limit_ = bytes;
  MakeRoom(0);
}

void VroTextureCache::MakeRoom(uint64_t room) {
  while (!order_.empty() && bytes_ + room > limit_) {
    Kept& last = order_.back();
    last.texture->pixels.reset();
    bytes_ -= last.bytes;
    where_.erase(last.texture.get());
    order_.pop_back();
  }
}
