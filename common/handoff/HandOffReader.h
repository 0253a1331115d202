#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The main program's side of the hand-off (HandOffNames.h): it takes the data
// that the launcher left for it and tells the launcher that it has.

struct HandOffReceipt {
  enum class Status {
    kReceived,   // data holds the n bytes (none when n is 0)
    kNoEvent,    // a pin was given, but nobody waits on its event (or the pin
                 // text cannot name one): nothing was read
    kNoFile,     // the file cannot be opened (missing: ENOENT); error says why
    kRefused,    // the name is not a private regular file of ours (or lies in
                 // a folder that is not private): not read
    kBadLength,  // the length word claims more bytes than the file holds, or
                 // the file is shorter than the word, or n is more than an
                 // option container may be (PinPack::kMaxContainerSize)
    kReadFailed, // reading the file failed; error says why
  };
  Status status = Status::kNoFile;
  // Whether the pin path was taken (a pin that reads as a number other than
  // 0); otherwise the fixed name was read, which has no event.
  bool withEvent = false;
  // Whether the launcher's event was set (it is whenever it could be opened).
  bool eventSet = false;
  std::vector<uint8_t> data;
  int error = 0;       // errno where one applies
  std::string reason;  // for the debug output
};

// Receives the hand-off that the command line's "pin" item names, given as
// its text (empty when there is none). A text that reads as a number other
// than 0 (NumberText.h) takes the pin path: the objects are named after the
// text itself, so "0042" names "Event:0042"; the event is opened first and,
// when it is there, set once the file has been read or has failed to open,
// on every way out. Any other text takes the fixed path: the file named
// after kFixedHandOffId, without an event.
//
// Only a regular file (not a symbolic link, FIFO or device) that belongs to
// us and that nobody else may read or write is read, in a private folder;
// the data are the n bytes after the length word. Bytes after them are
// ignored. The objects are never removed here: they are the launcher's.
HandOffReceipt ReceiveHandOff(std::u16string_view pinText);
