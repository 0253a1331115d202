#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/system/FileIdentity.h"

// Files that no file the program puts in place may replace: the program
// names them while they are to be kept (the host: the files of the archives
// open in it) by registering a ProtectedFiles.
//
// Every step that puts a finished file in the place of a name
// (ConfinedOutputFile::Commit, InstallTempFile and so every safe
// replacement) runs through PlaceUnlessProtected, which looks at the name
// at the moment of the rename, under one lock of the process. Whoever makes
// a file protected holds that lock (HoldPlacements) from the moment it
// opens the file until the file counts as protected. So a task that started
// before a file became protected never replaces it, however long it ran.
class ProtectedFiles {
 public:
  virtual ~ProtectedFiles() = default;
  // What file is, when it must be kept: a reason (common/reason/Reason.h)
  // that names what it is ("an archive open in the program"); empty when it
  // may be replaced. Called with the placement lock held: it
  // may take locks of its own, never HoldPlacements.
  virtual std::string WhatIs(const FileIdentity& file) = 0;
};

// Makes files protected for as long as it lives.
class ScopedProtectedFiles {
 public:
  explicit ScopedProtectedFiles(ProtectedFiles& files);
  ~ScopedProtectedFiles();
  ScopedProtectedFiles(const ScopedProtectedFiles&) = delete;
  ScopedProtectedFiles& operator=(const ScopedProtectedFiles&) = delete;

 private:
  ProtectedFiles& files_;
};

// Holds every placement back while the caller makes a file protected.
std::unique_lock<std::mutex> HoldPlacements();

// Runs place, which puts a file at the directory entry name of folder (a
// descriptor, or AT_FDCWD for a path), unless that entry is a protected
// file: then false, with error "<shownPath> is <what>", and place does not
// run. The entry itself counts (a symbolic link is itself, as a rename
// replaces it, not the file it leads to). place runs with the placement
// lock held and sets error itself when it fails.
bool PlaceUnlessProtected(int folder, const std::string& name, std::u16string_view shownPath, std::string& error,
                          const std::function<bool()>& place);
