#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream/KaIStream.h"
#include "common/system/FileIdentity.h"
#include "formats/archive/EntryName.h"
#include "formats/archive/VroFormat.h"
#include "formats/archive/VroNameIndex.h"
#include "formats/archive/VroSubFile.h"
#include "formats/callback/VroCallback.h"
#include "formats/sprite/VroTextureCache.h"

class IndexSet;
class PictureMemory;
struct ImgPatch;
struct ImgRebuildPlan;
struct PictureBuffer;
struct RebuildStep;
struct RenderSize;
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
  // each entry that lies inside the source for a sprite container version.
  // On failure the archive has no entries and flags 0 but keeps its source,
  // and LastError() says which of these it met: an empty file, a packed
  // file, a file that begins with no other known magic, a header or an
  // index cut short (at which byte), an index of 5000 entries or more, or a
  // read that failed (with the system's reason).
  bool Parse();

  // The source's size; 0 without a usable source.
  uint32_t GetSize();

  // An entry by name (case aside) or by position: U+0007 followed by decimal
  // digits (any further U+0007 allowed) names the entry at that position; a
  // position outside the index, also one too large for 32 bits, is looked up
  // as a name instead.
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
  // textures (ParseImg, formats/sprite/ImgParser.h, says what is refused)
  // and sets SUBFILE_IMG_LOADED. Records of an earlier parse of the entry are
  // set aside, not deleted (see the rule above). False, with the reason in
  // LastError(), when the container is refused (its version is then 0) and
  // when the source cannot be read: the entry is then left unparsed, its
  // version as it was and SUBFILE_IMG_LOADED clear, so that a later use
  // tries again.
  bool ParseImgEntry(VroSubFile& entry);
  // The node count of a named sprite entry; 0 when it is missing, not a
  // sprite container or password-tagged.
  uint32_t GetImgNodeCount(std::u16string_view name);
  // Reads the stored bytes of a node or texture of the sprite container
  // `within` (one of this archive's entries) from the source, as ReadImgData
  // (formats/sprite/ImgData.h) does.
  bool ReadNodeData(KaIStream& out, uint32_t size, uint32_t offset, uint32_t type, const VroImg& within,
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
  // What ExtractPictureToStream of the same frame with the same options
  // takes in memory, worked out from the frame records alone (the sprite
  // container is parsed when it was not; no pixel data is read): the size
  // of the picture it gives, at most (the palette grid is counted for any
  // frame that may hold palette indices), and an upper bound of the bytes
  // it holds at once on the way, that picture included. False, as
  // ExtractPictureToStream would be, for a frame it cannot find or whose link
  // leads nowhere.
  bool MeasureRender(std::u16string_view name, uint32_t index, const VRO_EXOPT* options, RenderSize& size);
  // The same for a frame record of one of this archive's sprite entries
  // (RenderFrame of it).
  bool MeasureFrame(VroImgNode& node, const VRO_EXOPT* options, RenderSize& size);
  // Renders a frame of one of this archive's sprite entries into out as
  // exactly out.width x out.height 32-bit pixels: links are followed,
  // version-5 texture frames are cut out of their texture (decoded pictures
  // are kept for later frames within the texture cache's bound), palette
  // frames take the palette the options choose, 16-bit frames are expanded,
  // and the options' effects and key point canvas are applied. The caller holds the archive's lock for the
  // whole render. On failure (LastError() says why) out is reset, except that
  // a link that cannot be followed leaves out untouched.
  bool RenderFrame(VroImgNode& node, PictureBuffer& out, const VRO_EXOPT* options);
  // Decodes a texture of format 18, 19 or 20 (zlib-compressed DDS data inside
  // the entry `within`) into out as 32-bit pixels, position 0. A DDS whose
  // pixel layout is not known gives texture width x height transparent
  // pixels. False for other formats, data outside the entry, data that does
  // not inflate or decode, and a DDS whose size is not the texture's.
  bool LoadTexture(KaIStream& out, const VroImgTex& texture, const VroImg& within);
  // The bound, in bytes, of the decoded texture pictures that renders keep
  // (VroTextureCache::kDefaultLimit unless set), and what they hold now.
  void SetTextureCacheLimit(uint64_t bytes) { textureCache_.SetLimit(bytes); }
  uint64_t TextureCacheLimit() const { return textureCache_.Limit(); }
  uint64_t TextureCacheBytes() const { return textureCache_.Bytes(); }

  // Extraction (formats/extract/). Each runs under the archive's lock held
  // by the caller, copies the options it is given (defaults without), and
  // writes every file whole or not at all (OutputFile.h): a frame or entry
  // that cannot be read or written leaves no file behind and is never
  // reported as written. Paths that take names from the archive stay inside
  // the output folder (ExtractNaming.h), and no symbolic link beneath that
  // folder is followed: a path through one is refused like an unwritable
  // file. After an answer that stops an operation, no further file appears.
  // The folders a call creates and leaves empty (it was stopped, every item
  // was skipped or failed) are removed when it ends (OutputFile.h). With
  // written, each sets it to the number of files it put in place, whether it
  // succeeds or not.
  //
  // Writes the frames (indices in list order) of a sprite entry as PNG
  // (format 0) or GIF (format 1) pictures under folder, one per palette with
  // ALLPALETTES. With a callback, each picture is announced by a progress
  // report ("ExtractPicture"; answer -1 stops, 1 or 2 repeat the report); a
  // frame that cannot be drawn asks question 0x10000002 with the reason (1
  // skips the picture, 2 draws it again, anything else stops), and a picture
  // that cannot be written asks question 0x10000001 with the reason
  // (negative or above 2 stop, 0 or 1 announce and write again, 2 writes
  // again; the frame is drawn again after the answer); without one either
  // failure ends the call. With memory, each
  // frame takes its share before it is drawn (RenderWithin.h); a share
  // refused is a frame that cannot be drawn. False for an empty folder, no
  // usable source, a missing, unreadable or password-tagged entry, an index
  // past the node count (the frames before it stay written), a format other
  // than 0 and 1, and when the operation is stopped.
  bool ExtractPicture(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                      const VRO_EXOPT* options, uint32_t format, VroCallback callback,
                      PictureMemory* memory = nullptr, uint32_t* written = nullptr);
  // Writes the frames (indices in list order) of a sprite entry as one
  // animated GIF under folder (named after the first frame), one per palette
  // with ALLPALETTES. Frames are placed by their key points, the smallest
  // becoming 0; delayMs is taken as unsigned and limited to 32767; background
  // is 0xAARRGGBB (alpha 0: transparent). The key point canvas and palette
  // grid options are ignored. Each frame is drawn and written before the
  // next (GifEncoder.h), within memory when given, so the call holds one
  // frame whatever the number of frames. With a callback, each frame is
  // announced by a progress report ("ExtractGIF"; -1 stops) and a frame that
  // cannot be drawn asks question 0x10000002 with the reason (1 leaves it out
  // of the GIF, 2 draws it again, anything else stops); without one it ends
  // the call. False for an empty folder or frame list, no usable source, a
  // missing, unreadable or password-tagged entry, an index past the node
  // count, a link that cannot be followed, frames that do not fit on one GIF
  // screen, a stop, no frame drawn at all, and a GIF that cannot be written.
  bool ExtractGIF(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                  const VRO_EXOPT* options, int32_t delayMs, uint32_t background, VroCallback callback = {},
                  PictureMemory* memory = nullptr, uint32_t* written = nullptr);
  // Writes the bytes of the named entries (in list order) as files under
  // output (naming: ExtractNaming.h). Names not found and password-tagged
  // entries are skipped without a report. With a callback, each entry is
  // announced by a progress report ("ExtractSubFiles"; -1 stops, 1 skips the
  // entry, 2 repeats the report); an entry whose bytes lie past the end of
  // the archive asks question 0x10000002, and an entry that fails otherwise
  // (its path refused, its bytes or the archive unreadable, its file not
  // writable) asks 0x10000001, each with the reason (1 skips it, 2 tries
  // again, anything else stops); without one a failed entry ends the call.
  // True when the list is done. Entries of an archive file are copied inside
  // the kernel by a few threads at once (a later entry for the same path
  // still wins), so a copy that fails may be asked about after the progress
  // reports of the entries that follow it, and a call that ends early
  // discards the copies still under way.
  bool ExtractSubFiles(const std::vector<std::u16string>& names, const std::u16string& output,
                       const VRO_EXOPT* options, VroCallback callback, uint32_t* written = nullptr);

  // ---- Editing (formats/edit/) ----
  //
  // Each runs under the archive's lock held by the caller. True means the
  // edit is in the archive file (the one exception is said below); false
  // means the archive file is as it was, the reason is in LastError(), and
  // the archive is open and parsed. Entries are named as FindSubFile takes
  // them (by name, case aside, or by position).
  //
  // Right before it writes, every edit (these and the sprite container
  // edits below) checks that the archive's path still names the file the
  // archive has open (same device and inode, links followed). When another
  // program has deleted, moved or replaced that file, the edit writes
  // nothing and fails with "the archive was changed or removed on disk;
  // open it again": no edit answers true for a change that reached no file
  // at the archive's path. Reading goes on from the open file. In-place
  // edits check once more after writing, and a change that went to a file
  // taken from the path meanwhile is put back there and fails the same way;
  // rebuilds swap in only in place of the file they read (ReplaceVROFile).
  //
  // In-place index edits (InPlaceEdit.cpp) write into the archive's source:
  // a record's words, a name field, the index digest, or bytes at the end.
  // Each change is one checked write followed by a flush; when a write or the
  // digest's write fails, the bytes written so far are put back. They are
  // not synced to the disk. The digest (archives with encoded names) is
  // refreshed only where the archive has room for it: the 32 bytes after the
  // index, inside the file and clear of every entry's bytes.
  //
  // Exchanges the data of two entries (their offset and size words, written
  // with one write). Both entries are probed again for sprite containers and
  // parse their containers afresh when next used; records reached before
  // describe what they held. Refused for a lone sprite file and for
  // password-tagged entries.
  bool SwapSubFile(std::u16string_view a, std::u16string_view b);
  // Gives an entry a new name, with | : ? , ; turned into '_'. Refused for a
  // lone sprite file, for an empty name, a name starting with U+0007, one
  // that the code page cannot hold or that is longer than 240 bytes there,
  // and for a name another entry has (case aside; the entry's own name in
  // another case is allowed). A password tag stays. Names are looked up
  // afterwards as a fresh parse would index them (first of equal names).
  bool RenameSubFile(std::u16string_view name, std::u16string_view newName);
  // Sets (value != 0) or clears (0) an entry's password tag, keeping its
  // stored name byte for byte. Refused for an archive without encoded names
  // (they cannot carry a tag) and for a name longer than 240 bytes.
  bool PasswordFile(std::u16string_view name, uint32_t value);
  // Appends bytes to the archive file up to targetSize: the pattern repeated
  // from the start of every 4096 bytes appended (zeros for an empty
  // pattern). Returns the number of bytes appended, 0 when the file is
  // already that long, -1 when refused (lone sprite file, no usable source,
  // 2 GiB or more to append) or when a write failed, after which the file
  // is cut back to its old size. The index is not touched.
  int32_t FillFile(uint32_t targetSize, std::string_view pattern);
  // Stores the SHA-256 of the stream's first floor((20 + 264 n) / 17) x 17
  // bytes right after an index of n records. Nothing for n = 0. False when
  // the stream does not open, is too short, or a read or write fails.
  static bool WriteIndexDigest(uint32_t n, KaIStream& stream);
  //
  // Rebuilds (ArchiveRebuild.cpp) write the whole new archive into a hidden
  // temporary file beside the archive file (beside the file a symbolic link
  // names), with the archive's permission bits and owner. Every write is
  // checked; the file is synced, its size and index are read back, and it
  // is parsed, before it takes the archive's place (ReplaceVROFile). Data
  // blocks follow each other from the end of the index in index order;
  // records that shared an offset share one copy of their largest extent,
  // each keeping its size; records of size 0 point at the end of the data,
  // never at another entry's bytes; name fields of kept entries are copied
  // byte for byte. The archive's source is only read. What rebuilds whose
  // process died left beside the archive is removed at the swap. Refused,
  // before anything is written, when the archive has no path (an attached
  // stream), a named entry is missing, a kept entry's bytes do not lie whole
  // in the file, the index on disk no longer matches the parsed one, or the
  // result would not be a valid archive (5000 entries or more, 4 GiB or
  // more). Entry and frame pointers obtained before a rebuild are invalid
  // after it, whatever its result.
  //
  // Replaces the bytes of named entries with their stream's whole content
  // (sprite containers normalised first, NormalizeImg.h) or drops them
  // (null stream); names and streams pair up by position, the first name
  // that resolves to an entry counting. Reports ("ReplaceSubFile") before
  // each kept or replaced entry's data (answer -1 stops, 2 repeats the
  // report), asks 0x10000001 when the temporary file cannot be created and
  // 0x10000002 when a stream does not open, each with the reason (2 tries
  // again, anything else fails); then swaps as ReplaceVROFile.
  bool ReplaceSubFile(const std::vector<std::u16string>& names,
                      const std::vector<std::shared_ptr<KaIStream>>& streams, VroCallback callback);
  // ReplaceSubFile for one entry; where every sprite editor ends.
  bool ReplaceSubFileData(std::u16string_view name, std::shared_ptr<KaIStream> stream, VroCallback callback);
  // The entry name takes the bytes of target (both then share one copy).
  // True without a write when both already have the same offset and size.
  // Refused when target is password-tagged. No reports.
  bool RelinkSubFile(std::u16string_view name, std::u16string_view target);
  // Puts the finished archive at tempPath (beside the archive file) in the
  // archive file's place; the file at tempPath is gone afterwards on every
  // path. Reports ("ReplaceVROFile") once before the swap: answer 0 goes
  // on, 2 repeats the report, 1 gives up and returns true with nothing
  // changed (the page declined the swap), anything else returns false.
  // The new file must parse before it is installed. The archive stays open
  // on the old file, held alone (an exclusive advisory lock), until the
  // swap, which exchanges the two names in one step (FileSwap.h) and syncs
  // the folder; the old file is kept under the new file's former name
  // until the new one has been reopened from the archive's path and parsed
  // as expected. Questions, each with the reason and answered 2 to try
  // again or anything else to give up (false): 0x10000001 when another
  // program holds the archive file, 0x10000002 when the new file cannot be
  // put in place, 0x10000003 when it does not reopen or parse (the old file
  // is then brought back).
  // Whatever happens, and wherever the process dies, the archive's path
  // names the old or the new file, whole. The swap replaces only the file
  // the archive has open: checked after every question and on what the
  // exchange takes out, and a file that another program puts at the path
  // at any moment is never replaced or removed. The edit then fails with
  // the changed-on-disk reason, the new file is gone, and the archive goes
  // on reading its old file. Refused for an archive without a path.
  bool ReplaceVROFile(const std::u16string& tempPath, VroCallback callback);
  //
  // Sprite entries (SpriteEntries.cpp), all through the rebuild.
  //
  // Replaces each named sprite entry by an empty container of its version,
  // palette count and frame count (WriteEmptyImg), an entry that is not a
  // sprite container by 4 zero bytes, and keeps empty entries empty.
  // Refused for password-tagged entries and for an entry whose bytes cannot
  // be read (whether it holds a container, and its counts, are unknown).
  bool EmptyImgTexture(const std::vector<std::u16string>& names, VroCallback callback);
  // Inserts a new entry holding an empty container (WriteEmptyImg, no
  // palettes) at position (negative: counted from the end, -1 appends;
  // clamped to the index). The name is sanitised; refused like a rename's
  // new name, and for a lone sprite file, more than 65535 frames, a version
  // other than 1, 2, 4, 5, 6, and an archive of 4999 entries. A new entry of
  // an empty archive gets an encoded name.
  bool CreateImg(std::u16string_view name, uint32_t version, uint32_t frameCount, int32_t position);
  // Drops the named entries.
  bool RemoveImg(const std::vector<std::u16string>& names);
  // Writes a new archive at path with one empty version-2 sprite container
  // per name (encoded names, index digest), safely: the file at path, if
  // any, is replaced only by the complete, synced and parsed new file, and
  // not while another program holds it. Names are sanitised; refused (with
  // the reason in error) for 5000 names or more and for a name refused as a
  // rename's new name would be or given twice.
  static bool CreateVRO(const std::u16string& path, const std::vector<std::u16string>& names,
                        std::string* error = nullptr);
  //
  // Sprite container transform (TransformImg.cpp).
  //
  // Writes the named version-4 or version-6 sprite entry into out as a
  // container of version 4 (one palette: the options' paletteIndex when the
  // entry has it, else its first) or 6 (all its palettes), frames and data
  // unchanged. The container is built in memory and written to out only
  // whole: on false, out is untouched (unless the final write failed).
  // Refused for a missing, password-tagged or unreadable entry.
  bool TransformImg(KaIStream& out, std::u16string_view name, uint32_t version, const VRO_EXOPT* options);
  // ---- end of editing ----

  // ---- Sprite container editing (formats/spriteedit/) ----
  //
  // Each runs under the archive's lock held by the caller and edits one
  // sprite entry, named as FindSubFile takes it (by name, case aside, or by
  // position: the entry found is the entry edited). Frames are the records
  // of the entry's node table, counted from 0. True means the edit is in
  // the archive file; false means the archive file is as it was and the
  // reason is in LastError(). Every one refuses, before anything is
  // written: an archive without a usable source, a missing entry, one that
  // is not a readable sprite container (version 1, 2, 4, 5 or 6) and a
  // password-tagged one.
  //
  // Rebuild edits build the whole new container in memory from the entry's
  // bytes (read whole; an entry that cannot be read, or a record or data
  // range that does not lie in it, fails the edit) and store it through
  // ReplaceSubFileData, with its guarantees; every pointer into the archive
  // is stale afterwards, whatever the result. In-place edits write a few
  // words of the entry's bytes into the archive's source with checked
  // writes, each flushed (not synced to the disk), after checking that the
  // file still holds what was parsed; a
  // failed write puts back what was written before it, and the parsed
  // frames and palettes change only once every write succeeded. An entry
  // whose bytes other entries share is edited as a copy, stored through
  // the rebuild, so the other entries keep their bytes.
  //
  // Makes frame a link to target (0 <= both < frame count, frame != target,
  // target not a link itself): in place when frame is a link already,
  // otherwise by rebuild (its record and data go).
  bool RelinkTexture(std::u16string_view name, int32_t frame, int32_t target);
  // Makes every listed frame (a repeated index counts once) a link to
  // target, by rebuild. Refused for an empty list, an index past the frames
  // or equal to target, and a target that is past the frames or a link.
  // Each listed frame is announced ("RelinkTextureBatch", subject the name
  // as given, index the frame, done counted over the listed frames in frame
  // order, total the list's length, repeats included): -1 stops (false,
  // nothing written), 2 announces it again,
  // 1 keeps that frame as it is, anything else goes on. The callback then
  // carries the rebuild's own reports.
  bool RelinkTextureBatch(std::u16string_view name, const std::vector<uint32_t>& frames, int32_t target,
                          VroCallback callback);
  // Replaces every listed frame by one transparent stored A1R5G5B5 pixel at
  // (0, 0), frame size 0 x 0, by rebuild. Refused for an empty list and an
  // index past the frames.
  bool EmptyTexture(std::u16string_view name, const std::vector<uint32_t>& frames);
  // Sets, in place, the key point and frame size of every listed frame
  // that is not a link. flags: 0x1 x, 0x2 y, 0x4 width, 0x8 height; 0x10
  // adds the given values to the current ones (32-bit wrap-around). With no
  // bit of 0x1F set: true at once once the source opens, nothing looked at.
  // Refused for an empty list and an index past the frames.
  bool ModifyCoords(std::u16string_view name, const std::vector<uint32_t>& frames, int32_t x, int32_t y,
                    int32_t width, int32_t height, uint8_t flags);
  // Inserts count blank frames (as EmptyTexture makes) before position
  // (negative: counted from the end, -1 appends; clamped to the frames), by
  // rebuild; links to frames at or after position follow them. A version-4
  // or 6 container without palettes gets one of one transparent colour.
  // Refused for count < 1 and a frame count that would pass 65535.
  bool CreateTextureNode(std::u16string_view name, int32_t count, int32_t position);
  // Removes the listed frames (a repeated index counts once), by rebuild;
  // links to later frames follow them. Refused for an empty list, an index
  // past the frames, and a kept link to a removed frame. Removing every
  // frame leaves the header and palette section (and, in version 5, the
  // textures).
  bool RemoveTextureNode(std::u16string_view name, const std::vector<uint32_t>& frames);
  // Replaces the pictures of the listed frames (a repeated index counts
  // once) by PNG pictures, by rebuild: picturePath names a folder holding
  // "<frame>.png" for each frame ('/' or '\' as separators, trailing ones
  // ignored) or one PNG file used for every frame. format chooses the
  // stored pixel format: 0 the format of the frame that holds the old
  // picture (14, 15, 16 kept; 18 gives 14; 19, 20 give 15; others 16), 161
  // or 501 A1R5G5B5, 162, 502 or 503 A4R4G4B4, anything else A8R8G8B8; the
  // pixels are zlib-compressed (type 6). options: 0x1 keeps the old
  // picture's right and bottom edges, 0x2 grows the frame size to hold the
  // picture, 0x4 crops the picture to its pixels with alpha first, moving
  // the key point by the crop. A link frame becomes an ordinary frame with
  // the key point and frame size of the frame it showed. Pictures of more
  // than 65535 pixels a side or past the picture size limit are refused
  // from their header, before they are decoded. Each frame is announced
  // ("ModifyTextures", target the picture's path, done counted over the
  // listed frames in frame order, total the list's length, repeats
  // included): -1 stops, 2 announces it again, 1 keeps the frame as it is,
  // anything else goes on. A picture that is missing or cannot be read or
  // decoded asks 0x10000001, saying which: 2 tries again, anything else (and
  // no callback) fails with nothing written. With memory, each picture
  // takes its share before it is decoded (its header tells its size) and
  // hands it back once compressed; a share refused is asked about as a
  // picture that cannot be read. The callback then carries the rebuild's
  // reports. Refused for an empty list and an index past the frames.
  bool ModifyTextures(const std::vector<uint32_t>& frames, std::u16string_view name, int32_t format,
                      const std::u16string& picturePath, uint32_t options, VroCallback callback,
                      PictureMemory* memory = nullptr);
  //
  // Palettes (colours as 0xAARRGGBB; at most 256 colours a palette and 256
  // palettes, refused past them). Version 6 holds a list of palettes,
  // versions 4 and 5 one palette or none.
  //
  // Replaces the colours of palette index (versions 4, 5, 6), by rebuild.
  // Refused for an index past the palettes (so always for versions 4 and 5
  // without colours).
  bool ModifyPalette(std::u16string_view name, uint32_t index, const std::vector<uint32_t>& colours);
  // Exchanges two palettes of a version-6 container, in place; a = b is
  // true with nothing written. Refused for an index past the palettes.
  bool SwapPalette(std::u16string_view name, uint32_t a, uint32_t b);
  // Inserts count palettes of the given colours (an empty list gives
  // palettes of no colours) before position (negative: counted
  // from the end, -1 appends; clamped) in a version-6 container, by
  // rebuild. Refused for count 0.
  bool CreatePalette(std::u16string_view name, uint32_t count, int32_t position, const std::vector<uint32_t>& colours);
  // Removes the listed palettes (a repeated index counts once) of a
  // version-6 container, by rebuild. Refused for an index past the
  // palettes. An empty list stores the entry as it is.
  bool RemovePalette(std::u16string_view name, const std::vector<uint32_t>& indexes);
  // Writes the container of entry (version 4, 5 or 6) with section as its
  // palette section (its palette records; in version 5 the one palette
  // record, the texture words being kept) into out at its position; the
  // node table and data follow as they were, the index size and version 5's
  // total size fitting the new container. Refused for a section that does
  // not hold exactly that: one palette record (versions 4 and 5), or a count
  // and that many records (version 6), within the 256 limits. Out is
  // written only whole.
  bool ReplacePaletteSection(KaIStream& out, VroSubFile* entry, KaIStream& section);
  //
  // Sprite merge (formats/merge/). Builds into out (at its position, left
  // at its end) a container whose frame k lays frame k of every source over
  // each other (later sources on top), aligned by their key points. streams
  // each hold a sprite container or an archive whose first entry is one,
  // rendered with the options of the same position (palette grid and key
  // point canvas ignored). frameCodes choose each output frame's format:
  // 0xA1 A1R5G5B5, 0xA2 A4R4G4B4, anything else (or none) A8R8G8B8; the
  // frames are zlib-compressed. version 1 gives a version-1 container,
  // anything else version 2. Reports ("MergeImg"): a source that cannot be
  // read asks 0x10000001 with the reason (2 tries again, 0 or 1 leaves it
  // out, anything else and no callback fail); a source with fewer frames
  // than the longest asks 0x10000002, done its place among the usable
  // sources (from 1) and total their number, its extras its frame count and
  // the longest's (-1 fails, kVroAnswerForAll goes on without asking about
  // the sources after it, anything else goes on); each source's frame is announced
  // (-1 stops, 1 leaves the source out of that frame). A frame that would
  // grow past 65535 pixels a side or the picture size limit leaves the
  // source that would grow it out, asking 0x10000001 (-1 or above 2, and
  // no callback, fail). With memory, each source's frame takes its share
  // before it is drawn, and the merged frame its share before it is laid
  // together (RenderWithin.h); a share refused asks 0x10000001 with the
  // reason (0 or 1 leave the source out of that frame, 2 tries again, -1 or
  // above 2, and no callback, fail). One output frame is made at a time.
  // Does not use this archive; false leaves the reason in LastError() and
  // may leave a partial container in out.
  bool MergeImg(const std::vector<uint32_t>& frameCodes, std::vector<VRO_EXOPT> options, KaIStream& out,
                const std::vector<std::shared_ptr<KaIStream>>& streams, int32_t version, VroCallback callback,
                PictureMemory* memory = nullptr);
  // ---- end of sprite container editing ----

  const std::u16string& path() const { return path_; }
  const std::shared_ptr<KaIStream>& source() const { return source_; }
  const std::vector<VroSubFilePtr>& subFiles() const { return subFiles_; }
  const VroNameIndex& nameIndex() const { return nameIndex_; }
  uint32_t flags() const { return flags_; }
  // Why the last failed operation failed.
  const std::string& LastError() const { return lastError_; }

 private:
  friend struct VroSubFile;

  // Takes the entry's sprite container records off it (empty afterwards,
  // offsets 0) and keeps them until the entries go.
  void RetireImg(VroSubFile& entry);
  // True when a source exists and opens.
  bool SourceReady();
  // Whether the archive's path still names the file the source has open
  // (links followed); fails, saying so, when another program has deleted,
  // moved or replaced it, since an edit would then reach no file at the
  // path. True for an archive without a path (an attached stream).
  bool SourceAtPath();
  // Fails, saying the archive changed on disk, unless file is the one the
  // source has open.
  bool IsSourceFile(const std::optional<FileIdentity>& file);
  // Fails, saying the archive was changed or removed on disk.
  bool ChangedOnDisk();
  // The record of frame `index` of the named sprite entry, as
  // ExtractPictureToStream finds it; null, with the reason kept, when
  // there is none.
  VroImgNode* FindFrame(std::u16string_view name, uint32_t index);
  // The source's own reason for its last failure, said of "it"; empty when
  // it has none.
  std::string SourceFailure() const;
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

  // ---- Editing helpers (formats/edit/) ----
  // Whether the 32 bytes after the index lie in the file, clear of every
  // entry's bytes.
  bool IndexDigestFits();
  // Reads the record of entry as it is on disk; its offset and size must be
  // the parsed ones.
  bool ReadRecord(const VroSubFile& entry, uint8_t (&record)[kVroRecordSize]);
  // Writes size bytes at position of the source and flushes; on failure
  // puts back `previous` (as long) and fails.
  bool WriteInPlace(uint32_t position, const uint8_t* bytes, const uint8_t* previous, uint32_t size);
  // WriteInPlace of an index change, then the digest's refresh where the
  // archive carries one; a digest that cannot be written undoes the change.
  bool WriteIndexChange(uint32_t position, const uint8_t* bytes, const uint8_t* previous, uint32_t size);
  // Gives an indexed entry a new name, keeping the name index as a parse
  // would build it.
  void RenameInIndex(VroSubFile& entry, std::u16string newPath);
  // Drops the entry's sprite container and probes its version again.
  void ReprobeImg(VroSubFile& entry);
  // Writes the archive that steps describe and swaps it in (ArchiveRebuild.cpp).
  bool Rebuild(const std::vector<RebuildStep>& steps, bool encodedNames, VroCallback callback);
  // ReplaceVROFile, checking the new archive's records (offset, size) when
  // expected is given (ArchiveSwap.cpp).
  bool InstallArchive(const std::u16string& tempPath, VroCallback callback,
                      const std::vector<std::pair<uint32_t, uint32_t>>* expected);
  // Opens and parses the file at the archive's path; false when it does not
  // parse or its records are not the expected ones.
  bool ReopenAs(const std::u16string& path, const std::vector<std::pair<uint32_t, uint32_t>>* expected);
  // ---- end of editing helpers ----

  // ---- Sprite container editing helpers (formats/spriteedit/) ----
  // The named entry when it can be edited (see the sprite editing rules).
  VroSubFile* EditableImg(std::u16string_view name);
  // EditableImg, with the frames listed (refused when the list is empty or
  // names a frame the entry does not have) taken into `listed`.
  VroSubFile* EditableFrames(std::u16string_view name, const std::vector<uint32_t>& frames, IndexSet& listed);
  // The entry's whole bytes, read with checked reads.
  bool ReadEntryBytes(const VroSubFile& entry, std::vector<uint8_t>& bytes);
  // Stores container as the entry's new bytes through the rebuild, the
  // entry named by its position so that no other entry is taken for it.
  bool StoreImg(const VroSubFile& entry, std::shared_ptr<KaIStream> container, VroCallback callback);
  // Builds the container plan describes and stores it.
  bool RebuildImg(VroSubFile& entry, const ImgRebuildPlan& plan, VroCallback callback);
  // Writes the patches into the entry's bytes: in place, or through the
  // rebuild when other entries share them (inPlace says which; after a
  // rebuild every pointer into the archive is stale).
  bool PatchImg(VroSubFile& entry, const std::vector<ImgPatch>& patches, bool& inPlace);
  // ---- end of sprite container editing helpers ----

  std::recursive_timed_mutex lock_;
  std::u16string path_;
  std::shared_ptr<KaIStream> source_;
  // The file Open opened as the source; nothing for an attached stream.
  std::optional<FileIdentity> sourceFile_;
  VroNameIndex nameIndex_;
  // Storage of the entries read from the index, freed after them.
  RecordBlock<VroSubFile> entryStorage_;
  std::vector<VroSubFilePtr> subFiles_;
  // Records set aside by RetireImg, freed with the entries.
  std::vector<VroImgRecords> retiredImgs_;
  uint32_t flags_ = 0;
  // Scratch space of the frame renderer, emptied with the entries.
  std::vector<uint8_t> indexScratch_;
  // Decoded textures of the entries, emptied with them.
  VroTextureCache textureCache_;
  std::string lastError_;
};
