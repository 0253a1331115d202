#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream/KaIStream.h"
#include "formats/archive/EntryName.h"
#include "formats/archive/VroFormat.h"
#include "formats/archive/VroNameIndex.h"
#include "formats/archive/VroSubFile.h"
#include "formats/callback/VroCallback.h"

struct PictureBuffer;
struct VRO_EXOPT;

// How long Vro::Lock waits for an archive's lock before it gives up.
inline constexpr std::chrono::milliseconds kVroLockWait{10000};

// Bits of Vro::flags().
inline constexpr uint32_t VRO_NAMES_ENCODED = 0x1;  // some index name carried the encoded-name marker
inline constexpr uint32_t VRO_LONE_IMG = 0x4;       // the source is one sprite container, not an archive
inline constexpr uint32_t VRO_PARSED = 0x8;         // the last Parse succeeded

// One open archive: its source stream, its entries in index order and a name
// index over them. An archive is either a "vro" file or a lone sprite
// container, which then counts as an archive of one entry.
//
// Threads and pointers: one rule. Hold the archive's lock (VroLockGuard) for
// the whole of every use of the archive and of anything reached through it;
// the archive itself is not safe for concurrent use. Under that rule:
// - Entries (VroSubFile), frame records (VroImgNode), palettes and textures
//   (VroImgTex) reached through the archive stay where they are until the
//   next Parse, Close or ClearSubFiles, or the archive's end. Every edit that
//   rewrites the archive parses it again, so nothing survives an edit.
//   Parsing an entry's sprite container again (ParseImgEntry) gives the entry
//   new records; those reached before stay valid, but describe the container
//   as it was when they were read.
// - A texture's decoded pixels (VroImgTex::pixels) are a cache that any
//   render may drop: use them only inside the call that made them.
// - Once the lock is released, another thread may parse, edit or close the
//   archive: keep names or positions across an unlock, never pointers, and
//   look them up again under the next lock.
//
// Reads never return bytes from outside the range they belong to: an entry's
// bytes must lie inside the source, a frame's inside its entry; a read whose
// range does not fit fails. Operations that fail leave the reason in
// LastError().
class Vro {
 public:
  Vro() = default;
  ~Vro();
  Vro(const Vro&) = delete;
  Vro& operator=(const Vro&) = delete;

  // Takes the archive's lock, waiting at most `wait`; true when taken. The
  // lock is recursive: its holder may take it again. Each successful Lock is
  // ended by one Unlock on the same thread. VroLockGuard does both for a scope.
  bool Lock(std::chrono::milliseconds wait = kVroLockWait);
  void Unlock();

  // Closes, then opens the file at path for reading and writing, shared with
  // other openers, as the source. Does not parse. On failure the archive has
  // no source and an empty path.
  bool Open(const std::u16string& path);
  // Makes an open stream the source (shared), after closing; the path stays
  // empty. False, with nothing changed, for a null stream or one whose Open
  // fails. Does not parse.
  bool AttachStream(std::shared_ptr<KaIStream> stream);
  // Drops the entries, the path and the source; flags 0. Always true.
  bool Close();
  // Deletes every entry with its sprite container (also the records of
  // containers parsed again since); empties the name index.
  void ClearSubFiles();

  // Reads the index (or takes the source as a lone sprite file) and probes
  // each entry that lies inside the source for a sprite container version. On failure the archive has no
  // entries and flags 0 but keeps its source.
  bool Parse();

  // The source's size; 0 without a usable source.
  uint32_t GetSize();

  // An entry by name (case aside) or by position: U+0007 followed by decimal
  // digits (any further U+0007 allowed) names the entry at that position; a
  // position outside the index is looked up as a name instead.
  VroSubFile* FindSubFile(std::u16string_view name) const;
  VroSubFile* GetSubFileAt(uint32_t position) const;
  // Whether an entry is indexed under exactly this name, case aside.
  bool SubFileExisted(std::u16string_view name) const;
  // The fullPath of every entry in index order.
  void GetSubFileList(std::vector<std::u16string>& out) const;
  // The content type (VroContentType) of an entry, from its first bytes. Only
  // the entry's own bytes are looked at: a type whose magic does not fit in
  // the entry, and any type of an entry that does not lie inside the source,
  // is not reported.
  uint32_t GetSubFileFormat(std::u16string_view name);
  // Appends the entry's bytes to out at its position, then flushes out.
  // Refused for missing and password-tagged entries and for an entry whose
  // range does not lie inside the source.
  bool ReadSubFile(std::u16string_view name, KaIStream& out);

  // The name held by an index record's name field; sets VRO_NAMES_ENCODED
  // when the field carries the encoded-name marker.
  std::u16string DecodeEntryName(const VroNameField& field);

  // Sprite containers.
  //
  // Reads the entry's sprite container into its nodes, palettes and
  // textures. Records of an earlier parse of the entry are set aside, not
  // deleted (see the rule above). Refused (false) without a usable source, without a sprite magic,
  // for a version other than 1, 2, 4, 5, 6, for more than 256 colours or
  // palettes, for counts larger than the entry can hold, for a header, palette
  // section or node record that does not fit in the entry, and for a link at
  // or past the node count; the entry's version then becomes 0. An entry of
  // size 0 parses to nothing with version 0. Frame data is not read: data
  // ranges are computed, and one that does not fit in the entry fails when
  // the frame is read.
  bool ParseImgEntry(VroSubFile& entry);
  // The node count of a named sprite entry; 0 when it is missing, not a
  // sprite container or password-tagged.
  uint32_t GetImgNodeCount(std::u16string_view name);
  // Reads the stored bytes at [offset, offset + size) of the source, which
  // must lie inside the entry `within`, into out (cleared first; position 0
  // afterwards), inflating types 6 and 7 to at most limit bytes. Size 0 gives
  // an empty out whatever the type; a type other than 5, 6, 7 fails.
  bool ReadNodeData(KaIStream& out, uint32_t size, uint32_t offset, uint32_t type, const VroSubFile& within,
                    uint32_t limit = kStreamRest);

  // Frame rendering (formats/render/VroRender.cpp).
  //
  // Renders the frame at `index` of the named sprite entry into out, as
  // RenderFrame does; with `node`, hands back that frame's record (the one
  // asked for, not the end of its link chain). Refused without a usable
  // source, for a missing entry, one that is not a sprite container or is
  // password-tagged, and an index past the node count.
  bool ExtractPictureToStream(std::u16string_view name, uint32_t index, PictureBuffer& out,
                              const VRO_EXOPT* options, VroImgNode** node = nullptr);
  // Renders a frame of one of this archive's sprite entries into out as
  // exactly out.width x out.height 32-bit pixels: links are followed,
  // version-5 texture frames are cut out of their texture (decoded once and
  // kept in the VroImgTex), palette frames take the palette the options
  // choose, 16-bit frames are expanded, and the options' effects and key
  // point canvas are applied. The caller holds the archive's lock for the
  // whole render. On failure (LastError() says why) out is reset, except that
  // a link that cannot be followed leaves out untouched.
  bool RenderFrame(VroImgNode& node, PictureBuffer& out, const VRO_EXOPT* options);
  // Decodes a texture of format 18, 19 or 20 (zlib-compressed DDS data inside
  // the entry `within`) into out as 32-bit pixels, position 0. A DDS whose
  // pixel layout is not known gives texture width x height transparent
  // pixels. False for other formats, data outside the entry, or data that
  // does not inflate or decode.
  bool LoadTexture(KaIStream& out, const VroImgTex& texture, const VroSubFile& within);

  // Extraction (formats/extract/). Each runs under the archive's lock held
  // by the caller, copies the options it is given (defaults without), and
  // writes every file whole or not at all (OutputFile.h): a frame or entry
  // that cannot be read or written leaves no file behind and is never
  // reported as written. Paths that take names from the archive stay inside
  // the output folder (ExtractNaming.h).
  //
  // Writes the frames (indices in list order) of a sprite entry as PNG
  // (format 0) or GIF (format 1) pictures under folder, one per palette with
  // ALLPALETTES. With a callback, each picture is announced by a progress
  // report ("ExtractPicture"; answer -1 stops, 1 or 2 repeat the report) and
  // a failed picture asks question 0x10000001 (negative or above 2 stop, 0
  // or 1 announce and write again, 2 writes again); without one a failed
  // picture ends the call. False for an empty folder, no usable source, a
  // missing, unreadable or password-tagged entry, an index past the node
  // count (the frames before it stay written), a format other than 0 and 1,
  // and when the operation is stopped.
  bool ExtractPicture(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                      const VRO_EXOPT* options, uint32_t format, VroCallback callback);
  // Writes the frames (indices in list order) of a sprite entry as one
  // animated GIF under folder (named after the first frame), one per palette
  // with ALLPALETTES. Frames are placed by their key points, the smallest
  // becoming 0; delayMs is taken as unsigned and limited to 32767; background
  // is 0xAARRGGBB (alpha 0: transparent). The key point canvas and palette
  // grid options are ignored. False for an empty folder or frame list, no
  // usable source, a missing, unreadable or password-tagged entry, an index
  // past the node count, a link that cannot be followed, and a frame that
  // cannot be rendered or a GIF that cannot be encoded or written.
  bool ExtractGIF(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                  const VRO_EXOPT* options, int32_t delayMs, uint32_t background);
  // Writes the bytes of the named entries (in list order) as files under
  // output (naming: ExtractNaming.h). Names not found and password-tagged
  // entries are skipped without a report. With a callback, each entry is
  // announced by a progress report ("ExtractSubFiles"; -1 stops, 1 skips the
  // entry, 2 repeats the report) and a failed entry (its path refused, its
  // bytes unreadable, its file not writable) asks question 0x10000001 (1
  // skips it, 2 tries again, anything else stops); without one a failed
  // entry ends the call. True when the list is done. Entries of an archive
  // file are copied inside the kernel by a few threads at once (a later
  // entry for the same path still wins), so a copy that fails may be asked
  // about after the progress reports of the entries that follow it.
  bool ExtractSubFiles(const std::vector<std::u16string>& names, const std::u16string& output,
                       const VRO_EXOPT* options, VroCallback callback);

  const std::u16string& path() const { return path_; }
  const std::shared_ptr<KaIStream>& source() const { return source_; }
  const std::vector<VroSubFilePtr>& subFiles() const { return subFiles_; }
  const VroNameIndex& nameIndex() const { return nameIndex_; }
  uint32_t flags() const { return flags_; }
  // Why the last failed operation failed.
  const std::string& LastError() const { return lastError_; }

 private:
  friend struct VroSubFile;

  // The sprite container records an entry no longer holds.
  struct RetiredImg {
    RecordBlock<VroImgNode> nodeStorage;
    std::vector<RecordPtr<VroImgNode>> nodes;
    std::vector<std::vector<uint32_t>> palettes;
    std::vector<std::shared_ptr<VroImgTex>> textures;
  };

  // Takes the entry's sprite container records off it (empty afterwards,
  // offsets 0) and keeps them until the entries go.
  void RetireImg(VroSubFile& entry);
  // True when a source exists and opens.
  bool SourceReady();
  // Records the reason of a failure; always returns false.
  bool Fail(std::string reason);
  bool ParseIndex(uint32_t sourceSize);
  // Sets SUBFILE_SHARED_DATA on every entry whose offset another entry has,
  // entries of size 0 aside.
  void MarkSharedData();
  void AddLoneImg(uint32_t sourceSize);
  void ProbeVersions(uint32_t sourceSize);
  // Whether the entry's whole range lies inside the source.
  bool EntryInSource(const VroSubFile& entry);
  // Marks the entry as not a sprite container and drops its container.
  bool RefuseImg(VroSubFile& entry, std::string reason);

  std::recursive_timed_mutex lock_;
  std::u16string path_;
  std::shared_ptr<KaIStream> source_;
  VroNameIndex nameIndex_;
  // Storage of the entries read from the index, freed after them.
  RecordBlock<VroSubFile> entryStorage_;
  std::vector<VroSubFilePtr> subFiles_;
  // Records set aside by RetireImg, freed with the entries.
  std::vector<RetiredImg> retiredImgs_;
  uint32_t flags_ = 0;
  // Scratch space of the frame renderer, emptied with the entries.
  std::vector<uint8_t> indexScratch_;
  std::string lastError_;
};
