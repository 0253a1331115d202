#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/path/ConfinedFolder.h"
#include "common/path/ConfinedPath.h"
#include "common/path/CreatedFolders.h"
#include "common/stream/KaIStream.h"
#include "formats/extract/EntrySource.h"

// Files of extraction output, each written whole or not at all beneath the
// output folder (ConfinedOutputFile, ConfinedFolder.h): the content goes into
// a temporary file beside the target, which takes the target's place only
// once it has been written and closed without error; the folders on the way
// are created without following symbolic links. So a failure of a write, of
// the source or of the program never leaves a partial file, never harms a
// file already at the target, and nothing is written outside the folder.
// Each function returns false, with the reason in error, on any failure.

// The folder one extraction call writes under, opened (and created) when its
// first file is written, and again after a failure or for another folder,
// and what the call left there. The folders the call creates on the way,
// from the output folder itself down, are taken back when this object goes
// if they are left empty (CreatedFolders::RemoveEmpty): it must go after
// every file written beneath it has been put in place or removed (the
// copies of a pool too).
class OutputFolder {
 public:
  // written: where the call counts the files it puts in place (Placed),
  // from 0; null counts nowhere.
  explicit OutputFolder(uint32_t* written = nullptr) : written_(written ? written : &uncounted_) {
    *written_ = 0;
    folder_.NoteCreatedIn(&created_);
  }
  ~OutputFolder() { created_.RemoveEmpty(); }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // The open folder of target; null, with the reason in error, when it
  // cannot be opened.
  const ConfinedFolder* For(const ConfinedTarget& target, std::string& error);
  // Counts one more file put in place beneath.
  void Placed() { ++*written_; }

 private:
  uint32_t uncounted_ = 0;
  uint32_t* written_;
  CreatedFolders created_;
  ConfinedFolder folder_;
  bool open_ = false;
};

// Fills a new output file; on failure it may say why in error.
using OutputWriter = std::function<bool(KaIStream& out, std::string& error)>;
// Puts a written file in place (ConfinedOutputFile::Commit); an operation
// that can be stopped passes its own step, which discards the file instead
// (false, with the reason) once it was stopped.
using PutInPlace = std::function<bool(ConfinedOutputFile& file, std::string& error)>;

bool WriteOutputFile(OutputFolder& folder, const ConfinedTarget& target, const OutputWriter& write,
                     std::string& error);

// The file holds the size bytes at offset of the archive file (EntrySource.h);
// a source shorter than offset + size fails. root must be open.
bool CopyToOutputFile(const ConfinedFolder& root, const ConfinedTarget& target, const EntrySource& source,
                      uint32_t offset, uint32_t size, std::string& error, const PutInPlace& putInPlace = nullptr);
