#include "host/api/MergeWorker.h"

#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "common/debug/DebugOutput.h"
#include "common/path/PathSplit.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/system/FileIdentity.h"
#include "common/system/TempFilePath.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/TextSplit.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "formats/packed/PackedFile.h"
#include "formats/sprite/VroImgNode.h"
#include "host/api/EditedArchive.h"
#include "host/api/SourceReports.h"
#include "host/api/TextLists.h"
#include "host/api/WorkerTaskbar.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"
#include "host/script/ReportChannel.h"
#include "host/script/ScriptArgs.h"

namespace {

constexpr uint32_t kCodeDirect = 0x20;
constexpr uint32_t kCodeA1R5G5B5 = 0xA1;
constexpr uint32_t kCodeA4R4G4B4 = 0xA2;

// One line of the sources text.
struct SourceLine {
  std::u16string source;   // the line up to its last '?'
  std::u16string options;  // what follows that '?'
  std::u16string archive;  // the source's first '|' piece: an archive, or a file
  std::u16string entry;    // its second piece: the entry read (and emptied)
  bool hasEntry = false;   // the source holds a '|'
};

SourceLine SplitSourceLine(const std::u16string& line) {
  SourceLine split;
  const size_t question = line.rfind(u'?');
  split.source = line.substr(0, question);
  if (question != std::u16string::npos) split.options = line.substr(question + 1);
  std::vector<std::u16string> pieces;
  SplitString(split.source, u'|', pieces);
  if (!pieces.empty()) split.archive = ToNativeSeparators(pieces[0]);
  if (pieces.size() > 1) split.entry = pieces[1];
  split.hasEntry = pieces.size() > 1;
  return split;
}

// A source read, waiting in its temporary file for the merge.
struct ReadSource {
  SourceLine line;
  std::shared_ptr<KaIStream> stream;
};

// A new temporary file, removed when the stream goes; a stream that does
// not open when none can be made.
std::shared_ptr<KaIStream> TemporaryStream() {
  auto stream = std::make_shared<KaFileStream>(GetTempFilePath(), kStreamTemporary);
  stream->Open();
  return stream;
}

// Reads the source into temp (emptied first): from the archive open in the
// program that its first piece names, else from the file it names. False
// with the reason in why.
bool ReadSourceInto(ZANKaCore& core, const SourceLine& line, KaIStream& temp, std::string& why) {
  if (line.source.empty()) {
    why = Reason(reasons::kMergeLineNamesNoSource);
    return false;
  }
  if (!temp.Open() || !temp.Clear()) {
    why = Reason(reasons::kNoTemporaryFile);
    return false;
  }
  {
    TakenArchive taken = TakeArchive(core.archives(), line.archive);
    if (taken.archive) {
      // A lone sprite file is its one entry, whatever the line names.
      const std::u16string entry = (taken.archive->flags() & VRO_LONE_IMG) ? std::u16string(u"\u00070") : line.entry;
      if (taken.archive->ReadSubFile(entry, temp)) return true;
      temp.Clear();
    }
  }
  return TryUnpackFromFile(PageFileSpec(line.source), temp, &why);
}

// A question of the worker itself, about something it names in full
// (never renamed as the merge's own reports are), with the reason of the
// step that failed. The page's answer.
int32_t Ask(ReportChannel& channel, std::u16string target, uint32_t done, uint32_t total, std::string reason = {}) {
  VRO_CALLBACK_PARAM record;
  record.operation = kVroOpMergeImg;
  record.status = VRO_STATUS_QUESTION_1;
  record.target = std::move(target);
  record.done = done;
  record.total = total;
  record.answer = kVroAnswerStop;
  record.reason = std::move(reason);
  channel.Report(record);
  return record.answer;
}

// Reads every source line; the sources read, or the exit code.
std::variant<std::vector<ReadSource>, int32_t> ReadSources(ZANKaCore& core, ReportChannel& channel,
                                                           const std::u16string& sources) {
  const std::vector<std::u16string> lines = SplitLines(sources, ListLines::kTrimmedNonEmpty);
  const auto total = static_cast<uint32_t>(lines.size());
  std::vector<ReadSource> read;
  for (uint32_t k = 0; k < total; ++k) {
    ReadSource source{SplitSourceLine(lines[k]), TemporaryStream()};
    for (;;) {
      std::string why;
      if (ReadSourceInto(core, source.line, *source.stream, why)) {
        read.push_back(std::move(source));
        break;
      }
      DebugPrintW("[INFO]MergeImg: {}: {}\n", source.line.source, why);
      const int32_t answer = Ask(channel, source.line.source, k + 1, total, std::move(why));
      if (answer == kVroAnswerRetry) continue;
      if (answer == 0 || answer == 1) break;
      return kMergeUnreadable;
    }
  }
  return read;
}

// What the merge needs of its target, looked at under the archive's lock.
struct TargetFacts {
  std::u16string name;  // the entry's own name, which still names it after the lock is let go
  uint32_t version = 0;
  std::vector<uint32_t> codes;
};

std::variant<TargetFacts, int32_t> LookAtTarget(ZANKaCore& core, const std::u16string& key,
                                                const std::u16string& target, int32_t selector) {
  TakenArchive taken = TakeArchive(core.archives(), key);
  if (!taken.archive) return kMergeNoArchive;
  VroSubFile* entry = taken.archive->FindSubFile(target);
  if (!entry || !entry->EnsureImgLoaded() || entry->IsPasswordTagged()) return kMergeNoTarget;
  std::vector<uint32_t> formats;
  formats.reserve(entry->nodes.size());
  for (const auto& node : entry->nodes) {
    VroImgNode* shown = node.get();
    ResolveLinkFrame(shown);  // a link that leads nowhere stays a link
    formats.push_back(shown->format);
  }
  return TargetFacts{entry->fullPath, entry->version, MergeFrameCodes(selector, formats, entry->version)};
}

// Orders archive paths as the emptying takes them.
struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNoCaseW(a, b) < 0; }
};

// Empties entries of one archive; with fillBack the file grows back to its
// size before.
void EmptySources(Vro& archive, const std::vector<std::u16string>& entries, bool fillBack,
                  const VroCallback& callback) {
  const uint32_t size = archive.GetSize();
  if (!archive.EmptyImgTexture(entries, callback)) {
    DebugPrintW("[INFO]MergeImg: the sources of {} are not emptied: {}\n", archive.path(), archive.LastError());
    return;
  }
  if (fillBack && archive.FillFile(size, "") < 0)
    DebugPrintW("[INFO]MergeImg: {} keeps its smaller size: {}\n", archive.path(), archive.LastError());
}

// Empties the entries of the archive at path: the open archive when the
// program holds it (asking about one that stays busy), else an archive
// opened for this alone.
void EmptyArchiveSources(ZANKaCore& core, ReportChannel& channel, const std::u16string& path,
                         const std::vector<std::u16string>& entries, bool fillBack, const VroCallback& callback,
                         uint32_t done, uint32_t total) {
  for (;;) {
    TakenArchive taken = TakeArchive(core.archives(), path);
    if (taken.archive) {
      EmptySources(*taken.archive, entries, fillBack, callback);
      core.ArchiveEdited(taken.archive);
      return;
    }
    if (!taken.registered) break;
    if (Ask(channel, path, done, total, Reason(reasons::kArchiveStaysBusy)) != kVroAnswerRetry) return;
  }
  Vro archive;
  if (!archive.Lock()) return;
  if (archive.Open(path) && archive.Parse()) EmptySources(archive, entries, fillBack, callback);
  archive.Unlock();
}

int32_t Merge(ZANKaCore& core, ReportChannel& channel, const std::u16string& key, const std::u16string& target,
              const std::u16string& sources, int32_t selector, const std::u16string& mergeOptions) {
  std::variant<TargetFacts, int32_t> looked = LookAtTarget(core, key, target, selector);
  if (const int32_t* code = std::get_if<int32_t>(&looked)) return *code;
  const TargetFacts& facts = std::get<TargetFacts>(looked);

  std::variant<std::vector<ReadSource>, int32_t> read = ReadSources(core, channel, sources);
  if (const int32_t* code = std::get_if<int32_t>(&read)) return *code;
  const std::vector<ReadSource>& used = std::get<std::vector<ReadSource>>(read);

  std::vector<std::u16string> names;
  std::vector<std::shared_ptr<KaIStream>> streams;
  std::vector<VRO_EXOPT> options(used.size());
  for (size_t k = 0; k < used.size(); ++k) {
    names.push_back(used[k].line.source);
    streams.push_back(used[k].stream);
    ParseExtractOptions(used[k].line.options, options[k]);
  }
  const VroCallback report = NamingSourcesCallback(channel, kVroOpMergeImg, std::move(names));
  ShowTaskbarProgress(channel.page());
  auto merged = std::make_shared<KaMemStream>();
  Vro merger;
  if (!merger.MergeImg(facts.codes, std::move(options), *merged, streams, static_cast<int32_t>(facts.version),
                       report, &core.pictureMemory())) {
    ExplainFailure(kVroOpMergeImg, merger.LastError());
    return kMergeFailed;
  }

  const std::optional<bool> stored = EditOpenArchive(core, key, [&](Vro& archive) {
    const bool done = archive.ReplaceSubFileData(facts.name, merged, report);
    if (!done) ExplainFailure(kVroOpMergeImg, archive.LastError());
    return done;
  });
  if (!stored) {
    ExplainFailure(kVroOpMergeImg, Reason(reasons::kArchiveNotTaken));
    return kMergeArchiveGone;
  }
  if (!*stored) return kMergeNotStored;

  std::u16string letters = mergeOptions;
  ToUpperW(letters);
  if (letters.find(u'H') == std::u16string::npos) return kMergeDone;
  const bool fillBack = letters.find(u'F') != std::u16string::npos;
  std::map<std::u16string, std::vector<std::u16string>, NoCaseLess> groups;
  for (const ReadSource& source : used) {
    const SourceLine& line = source.line;
    if (!line.hasEntry) continue;
    const bool targetArchive = CompareNoCaseW(line.archive, key) == 0 || IsSameFile(line.archive, key);
    const bool targetEntry = CompareNoCaseW(line.entry, target) == 0 || CompareNoCaseW(line.entry, facts.name) == 0;
    if (targetArchive && targetEntry) continue;
    groups[line.archive].push_back(line.entry);
  }
  uint32_t done = 0;
  for (const auto& [path, entries] : groups) {
    EmptyArchiveSources(core, channel, path, entries, fillBack, report, ++done, static_cast<uint32_t>(groups.size()));
  }
  return kMergeDone;
}

}  // namespace

std::vector<uint32_t> MergeFrameCodes(int32_t selector, const std::vector<uint32_t>& formats, uint32_t version) {
  const auto code = static_cast<uint32_t>(selector);
  if (code != 0) {
    const uint32_t every = code == kCodeA1R5G5B5 || code == kCodeA4R4G4B4 ? code : kCodeDirect;
    return std::vector<uint32_t>(formats.size(), every);
  }
  const bool paletted = version == 4 || version == 6;
  std::vector<uint32_t> codes;
  codes.reserve(formats.size());
  for (const uint32_t format : formats) {
    switch (format) {
      case 14: codes.push_back(paletted ? kCodeDirect : kCodeA1R5G5B5); break;
      case 15: codes.push_back(paletted ? kCodeDirect : kCodeA4R4G4B4); break;
      case 18: codes.push_back(kCodeA1R5G5B5); break;
      case 19:
      case 20: codes.push_back(kCodeA4R4G4B4); break;
      default: codes.push_back(kCodeDirect); break;
    }
  }
  return codes;
}

int32_t RunMergeImg(ZANKaCore& core, ReportChannel& channel, const std::u16string& key, const std::u16string& target,
                    const std::u16string& sources, int32_t selector, const std::u16string& mergeOptions) {
  const int32_t code = Merge(core, channel, key, target, sources, selector, mergeOptions);
  ClearTaskbar(channel.page());
  channel.Final(kVroOpMergeImg, static_cast<uint32_t>(code), target, sources);
  return code;
}
