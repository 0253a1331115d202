#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Records made by the thousand at once (an archive's entries, a sprite
// container's frame records) are made in one block of storage instead of an
// allocation each. They are still owned one by one through RecordPtr:
// deleting one made in a block destroys it in place, its storage going with
// the block, which must outlive it. A record made on its own (new T) is
// deleted as usual.
template <typename T>
struct RecordDelete {
  bool inBlock = false;
  void operator()(T* record) const {
    if (inBlock) {
      record->~T();
      return;
    }
    delete record;
  }
};

template <typename T>
using RecordPtr = std::unique_ptr<T, RecordDelete<T>>;

template <typename T>
class RecordBlock {
 public:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the storage comes from new[]");

  // Frees the storage, whose records must be gone, and makes room for count.
  void Reset(size_t count) {
    storage_ = count == 0 ? nullptr : std::make_unique_for_overwrite<std::byte[]>(count * sizeof(T));
    count_ = count;
  }
  // Makes the record at position i, in the block when i < count, else on its
  // own; initialised by T's member initialisers alone (T gives every member
  // one), with no zero-filling first.
  RecordPtr<T> Make(size_t i) {
    if (i >= count_) return RecordPtr<T>(new T);
    return RecordPtr<T>(new (storage_.get() + i * sizeof(T)) T, RecordDelete<T>{true});
  }

 private:
  std::unique_ptr<std::byte[]> storage_;
  size_t count_ = 0;
};
