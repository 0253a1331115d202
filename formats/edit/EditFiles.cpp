/*
 * The default operations pass each call straight to the system call or method it stands for.
 * Current reads an atomic pointer that starts at a file-local default. ScopedEditFiles swaps
 * another set in and restores the previous pointer when it is destroyed, so scopes must end in the
 * reverse order of their creation.
 */
#include "formats/edit/EditFiles.h"

#include <unistd.h>

#include <atomic>

#include "common/replace/TempFile.h"
#include "common/stream/KaIStream.h"

namespace {

EditFiles systemFiles;
std::atomic<EditFiles*> current{&systemFiles};

}  // namespace

bool EditFiles::CreateTemp(TempFile& temp, const std::u16string& target) { return temp.Create(target); }

ssize_t EditFiles::PWrite(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

ssize_t EditFiles::CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size) {
  // The flags argument is passed as 0.
  return ::copy_file_range(from, fromOffset, to, toOffset, size, 0);
}

int EditFiles::FSync(int fd) { return ::fsync(fd); }

bool EditFiles::Install(FileSwap& swap) { return swap.Install(); }

bool EditFiles::ExchangeNames(const std::string& a, const std::string& b) { return ::ExchangeNames(a, b); }

void EditFiles::BetweenSwapSteps(FileSwap::Step) {}

bool EditFiles::WriteAt(KaIStream& source, uint32_t position, const void* data, uint32_t size) {
  // Stops at the first of the three steps that fails.
  return source.Seek(position, kSeekBegin) && source.Write(data, size) && source.Flush();
}

EditFiles& EditFiles::Current() { return *current.load(); }

ScopedEditFiles::ScopedEditFiles(EditFiles& files) : previous_(current.exchange(&files)) {}

ScopedEditFiles::~ScopedEditFiles() { current.store(previous_); }
