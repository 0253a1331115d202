/*
 * Declares, as constexpr ReasonCode constants in namespace reasons, the failures that the archive,
 * sprite, frame, picture, texture, packed-file and merge code report. Each constant pairs a dotted
 * code, whose part before the dot groups it, with an English template in which words in braces,
 * such as {entry} or {why}, mark values given when the reason is raised. A caller passes a
 * constant to Reason and stores the text in its error string, as WriteStoredPng does with
 * kPngTooLargeUncompressed. Some templates hold a {why} or {error} that takes the text of another
 * failure, so several reasons read as one sentence.
 */
#pragma once

#include "common/reason/CommonReasons.h"

// The reasons that arise in the game formats (how to add one:
// common/reason/Reason.h). ui/test/reasons.test.js reads this file: keep one
// ReasonCode a definition, its code and template as string literals.
namespace reasons {

// Opening an archive or a lone sprite file.
inline constexpr ReasonCode kEmptyFile{"archive.emptyFile", "the file is empty"};
// Has its own code apart from kUnpackNoKnownMagic (packed.noKnownMagic), whose text adds packed
// files to the list of what the file is not.
inline constexpr ReasonCode kNoKnownMagic{"archive.noKnownMagic",
                                          "it is neither an archive nor a sprite file: it begins with no known magic"};
// Covers a file whose magic is recognised as a packed file's; the text points the user to
// unpacking instead of opening.
inline constexpr ReasonCode kPackedFileNotArchive{"archive.packedFile",
                                                  "it is a packed file, not an archive: unpacking reads what it holds"};
// {size} takes the length the file has, which is where its header stops; kSpriteFileHeaderCutShort
// uses the same word for a lone sprite file.
inline constexpr ReasonCode kArchiveHeaderCutShort{"archive.headerCutShort",
                                                   "the archive is cut short at byte {size}, within its header"};
inline constexpr ReasonCode kSpriteFileHeaderCutShort{"archive.spriteFileHeaderCutShort",
                                                      "the sprite file is cut short at byte {size}, within its header"};
// {count} is the entry count the index claims and {limit} the bound; kEntryLimit states the same
// bound when editing, with the rule that an archive holds fewer than {limit}.
inline constexpr ReasonCode kTooManyEntries{
    "archive.tooManyEntries", "the archive's index claims {count} entries, more than the {limit} an archive can hold"};
// Takes three values: {size}, where the data stops; {count}, the claimed entries; and {needed},
// the bytes those entries take, which is more than {size}.
inline constexpr ReasonCode kIndexCutShort{
    "archive.indexCutShort",
    "the archive's index is cut short at byte {size}: its {count} entries need {needed} bytes"};
inline constexpr ReasonCode kFileCannotBeRead{"archive.fileCannotBeRead", "the file cannot be read"};
// The *Why forms carry the cause in {why}; the plain form beside each one serves when no cause is
// given.
inline constexpr ReasonCode kFileCannotBeReadWhy{"archive.fileCannotBeReadWhy", "the file cannot be read: {why}"};
inline constexpr ReasonCode kArchiveCannotBeRead{"archive.cannotBeRead", "the archive cannot be read"};
// Same pairing as the file reasons above, for the archive as a whole and, next, for its index.
inline constexpr ReasonCode kArchiveCannotBeReadWhy{"archive.cannotBeReadWhy", "the archive cannot be read: {why}"};
inline constexpr ReasonCode kIndexCannotBeRead{"archive.indexCannotBeRead", "the archive's index cannot be read"};
inline constexpr ReasonCode kIndexCannotBeReadWhy{"archive.indexCannotBeReadWhy",
                                                  "the archive's index cannot be read: {why}"};
// Two pairs follow: one for an archive with nothing to read from, and one for when that source or
// stream exists but will not open.
inline constexpr ReasonCode kNoSource{"archive.noSource", "the archive has no source"};
inline constexpr ReasonCode kSourceCannotBeOpened{"archive.sourceCannotBeOpened",
                                                  "the archive's source cannot be opened"};
inline constexpr ReasonCode kNoStream{"archive.noStream", "no stream to read the archive from"};
inline constexpr ReasonCode kStreamCannotBeOpened{"archive.streamCannotBeOpened",
                                                  "the archive's stream cannot be opened"};
// Covers a removed file as well as a changed one; the edit.*ChangedByOther reasons ask for the
// same reopening.
inline constexpr ReasonCode kChangedOnDisk{"archive.changedOnDisk",
                                           "the archive was changed or removed on disk; open it again"};

// Entries.
inline constexpr ReasonCode kNoSuchEntry{"entry.none", "no entry \"{entry}\" in the archive"};
// {entry} is quoted by the template itself, so it is given without quotes; the same holds for
// every entry.* template with a quoted {entry}.
inline constexpr ReasonCode kEntryPasswordProtected{"entry.passwordProtected",
                                                    "the entry \"{entry}\" is password-protected"};
inline constexpr ReasonCode kEntryOutsideArchive{"entry.outsideArchive",
                                                 "the entry \"{entry}\" lies outside the archive"};
inline constexpr ReasonCode kEntryCannotBeRead{"entry.cannotBeRead", "the entry \"{entry}\" cannot be read"};
inline constexpr ReasonCode kEntryCannotBeWrittenOut{"entry.cannotBeWrittenOut",
                                                     "the entry \"{entry}\" cannot be written out"};
inline constexpr ReasonCode kEntryNotSprite{"entry.notSprite",
                                            "the entry \"{entry}\" is not a readable sprite container"};
// Puts the entry's name before another reason: {entry} is unquoted here, and {why} takes the other
// reason's text, e.g. "a.spr: frame data cannot be read".
inline constexpr ReasonCode kOfEntry{"entry.of", "{entry}: {why}"};
inline constexpr ReasonCode kEntryNameHoldsNul{"entry.nameHoldsNul", "an entry name cannot hold a NUL character"};
// Of the four name rules here, this is the only one with a value; {limit} is counted in bytes, so
// a multibyte character uses more than one.
inline constexpr ReasonCode kEntryNameTooLong{"entry.nameTooLong", "the entry name is longer than {limit} bytes"};
inline constexpr ReasonCode kEntryNameEmpty{"entry.nameEmpty", "an entry name cannot be empty"};
// U+0007 at the start marks a name that picks an entry by its position, so a real name beginning
// with it could not be told apart.
inline constexpr ReasonCode kEntryNameStartsWithBell{
    "entry.nameStartsWithBell", "an entry name cannot start with U+0007, which names entries by position"};

// Sprite containers and their frame data.
inline constexpr ReasonCode kSpriteCannotBeRead{"sprite.cannotBeRead", "the sprite container cannot be read"};
inline constexpr ReasonCode kSpriteCutShort{"sprite.cutShort", "the sprite container is cut short"};
// The magic test comes before any count is read, so this one stands apart from the cut-short and
// too-many reasons around it.
inline constexpr ReasonCode kSpriteNoMagic{"sprite.noMagic",
                                           "the sprite container does not start with a sprite container's magic"};
// The bound of 256 recurs in kSpriteTooManyPalettes, kSpritePaletteTooLarge and
// kPaletteTooManyColours, the last of which also reports the count.
inline constexpr ReasonCode kSpriteTooManyColours{"sprite.tooManyColours",
                                                  "the sprite container has more than 256 colours"};
// "Claims more than it holds": a count read from the container is larger than the records its
// bytes can hold; kSpriteTooManyFrames says the same of frames.
inline constexpr ReasonCode kSpriteTooManyTextures{"sprite.tooManyTextures",
                                                   "the sprite container claims more textures than it holds"};
inline constexpr ReasonCode kSpriteTooManyPalettes{"sprite.tooManyPalettes",
                                                   "the sprite container has more than 256 palettes"};
inline constexpr ReasonCode kSpritePaletteTooLarge{"sprite.paletteTooLarge",
                                                   "the sprite container has a palette of more than 256 colours"};
// {version} takes the number read from the container; the versions this file names elsewhere are
// 4, 5 and 6.
inline constexpr ReasonCode kSpriteUnknownVersion{"sprite.unknownVersion",
                                                  "the sprite container has the unknown version {version}"};
inline constexpr ReasonCode kSpriteTooManyFrames{"sprite.tooManyFrames",
                                                 "the sprite container claims more frames than it holds"};
// {frame} is the frame whose link points at a frame number the container lacks; kFrameLinksNowhere
// and kLinkLeadsNowhere report a link that leads nowhere during extraction and drawing.
inline constexpr ReasonCode kSpriteBadLink{"sprite.badLink",
                                           "the sprite container links frame {frame} to a frame it does not have"};
// The frame.* codes in this section concern one frame's data rather than the container; {type} is
// the compression type number as read.
inline constexpr ReasonCode kUnknownCompression{"frame.unknownCompression", "unknown compression type {type}"};
inline constexpr ReasonCode kDataSourceCannotBeOpened{"frame.sourceCannotBeOpened", "the source cannot be opened"};
// A frame's data must lie inside its entry and be no larger than its picture; each breach has its
// own code.
inline constexpr ReasonCode kDataOutsideEntry{"frame.dataOutsideEntry", "frame data lies outside its entry"};
inline constexpr ReasonCode kDataLargerThanPicture{"frame.dataLargerThanPicture",
                                                   "frame data is larger than its picture"};
// Reading, inflating and writing out frame data each have their own code, so the text shows which
// step failed.
inline constexpr ReasonCode kDataCannotBeRead{"frame.dataCannotBeRead", "frame data cannot be read"};
inline constexpr ReasonCode kDataCannotBeInflated{"frame.dataCannotBeInflated", "frame data cannot be inflated"};
inline constexpr ReasonCode kDataCannotBeWrittenOut{"frame.dataCannotBeWrittenOut", "frame data cannot be written out"};

// Editing an archive: its index in place, or a new archive swapped in.
inline constexpr ReasonCode kIndexChangedByOther{
    "edit.indexChangedByOther", "the archive's index was changed by another program; open the archive again"};
// The index-only counterpart is kIndexChangedByOther; both ask for the archive to be opened again
// before another edit.
inline constexpr ReasonCode kArchiveChangedByOther{
    "edit.archiveChangedByOther", "the archive was changed by another program; open the archive again"};
inline constexpr ReasonCode kArchiveCannotBeWritten{"edit.archiveCannotBeWritten", "the archive cannot be written"};
// Unlike kArchiveCannotBeWritten, this one says that what was written stays and warns that the
// index may be damaged.
inline constexpr ReasonCode kArchiveCannotBeWrittenNoUndo{
    "edit.archiveCannotBeWrittenNoUndo",
    "the archive cannot be written, and what was written cannot be undone: the index may be damaged"};
inline constexpr ReasonCode kArchiveCannotBeFilled{"edit.archiveCannotBeFilled", "the archive cannot be filled"};
// Appends to another reason given in {why}: with why "the archive cannot be filled" the text reads
// "the archive cannot be filled, nor cut back to its size".
inline constexpr ReasonCode kAndNotCutBack{"edit.andNotCutBack", "{why}, nor cut back to its size"};
inline constexpr ReasonCode kDigestCannotBeRead{"edit.digestCannotBeRead",
                                                "the index digest of the archive cannot be read"};
// The digest has three failing steps, each with its own code: reading it, writing it and computing
// it.
inline constexpr ReasonCode kDigestCannotBeWritten{"edit.digestCannotBeWritten",
                                                   "the index digest of the archive cannot be written"};
// Like kAndNotCutBack, appends to the reason in {why}; kAndWrittenNotUndone says the same of bytes
// already written instead of a change.
inline constexpr ReasonCode kAndChangeNotUndone{"edit.andChangeNotUndone", "{why}, and the change cannot be undone"};
inline constexpr ReasonCode kAndWrittenNotUndone{"edit.andWrittenNotUndone",
                                                 "{why}, and what was written cannot be undone"};
inline constexpr ReasonCode kDigestCannotBeComputed{"edit.digestCannotBeComputed",
                                                    "the index digest cannot be computed"};
// The loneNo* codes share one rule: an edit that works on archive entries is refused for a lone
// sprite file, with one code for each kind of edit.
inline constexpr ReasonCode kLoneHasNoEntriesToSwap{"edit.loneNoSwap", "a lone sprite file has no entries to swap"};
inline constexpr ReasonCode kLoneHasNoEntriesToRename{"edit.loneNoRename",
                                                      "a lone sprite file has no entries to rename"};
inline constexpr ReasonCode kLoneHasNoEntriesToTag{"edit.loneNoTag", "a lone sprite file has no entries to tag"};
inline constexpr ReasonCode kLoneHasNoEntriesToRelink{"edit.loneNoRelink",
                                                      "a lone sprite file has no entries to relink"};
inline constexpr ReasonCode kLoneCannotBeFilled{"edit.loneNoFill", "a lone sprite file cannot be filled"};
inline constexpr ReasonCode kLoneTakesNoEntries{"edit.loneNoMoreEntries",
                                                "a lone sprite file cannot take more entries"};
// A lone sprite file has exactly one entry, so dropping it would leave nothing.
inline constexpr ReasonCode kLoneOnlyEntry{"edit.loneOnlyEntry",
                                           "the only entry of a lone sprite file cannot be dropped"};
inline constexpr ReasonCode kEntryNameTaken{"edit.nameTaken", "another entry is called \"{entry}\""};
// Its value goes in {name}, not {entry}, unlike kEntryNameTaken just above.
inline constexpr ReasonCode kNameGivenTwice{"edit.nameGivenTwice", "the name \"{name}\" is given twice"};
// Password tags need encoded names, and kNameTooLongForTag adds that the name must also leave room
// for the tag.
inline constexpr ReasonCode kNamesNotEncoded{"edit.namesNotEncoded",
                                             "an archive whose names are not encoded cannot carry password tags"};
inline constexpr ReasonCode kNameTooLongForTag{"edit.nameTooLongForTag",
                                               "the name of \"{entry}\" is too long to carry a password tag"};
// The bound is on one append, so the text speaks of "at once", not of the archive's total size.
inline constexpr ReasonCode kFillTooLarge{"edit.fillTooLarge", "2 GiB or more cannot be appended at once"};
// The text says "fewer than", so an archive may hold at most {limit} - 1 entries; e.g. limit 1000
// allows 999.
inline constexpr ReasonCode kEntryLimit{"edit.entryLimit", "an archive holds fewer than {limit} entries"};
// Rebuilding and replacing both need the archive to be a file of its own; the two codes differ
// only in the operation named.
inline constexpr ReasonCode kNotAFileRebuild{"edit.notAFileRebuild",
                                             "an archive that is not a file of its own cannot be rebuilt"};
inline constexpr ReasonCode kNotAFileReplace{"edit.notAFileReplace",
                                             "an archive that is not a file of its own cannot be replaced"};
// Takes its cause in {error}, not {why}, so a caller must fill in that name; kCannotReadArchive
// does the same.
inline constexpr ReasonCode kArchiveCannotBeOpened{"edit.archiveCannotBeOpened",
                                                   "the archive cannot be opened: {error}"};
// Names the entry whose bytes are not wholly inside the archive; kArchiveEndsInEntry says the same
// without naming an entry.
inline constexpr ReasonCode kEntryBytesNotWhole{"edit.entryBytesNotWhole",
                                                "the bytes of the entry \"{entry}\" do not lie whole in the archive"};
inline constexpr ReasonCode kReplacementCannotBeRead{"edit.replacementCannotBeRead", "a replacement cannot be read"};
// Concerns preparing a sprite container used as a replacement; kReplacementCannotBeRead covers a
// replacement that cannot be read at all.
inline constexpr ReasonCode kReplacementSpriteNotPrepared{"edit.replacementSpriteNotPrepared",
                                                          "a replacement sprite container cannot be prepared"};
inline constexpr ReasonCode kNewEntryCannotBeRead{"edit.newEntryCannotBeRead", "the new entry cannot be read"};
inline constexpr ReasonCode kRebuildStopped{"edit.rebuildStopped", "the rebuild was stopped"};
inline constexpr ReasonCode kReplacementCannotBeOpened{"edit.replacementCannotBeOpened",
                                                       "the replacement of \"{entry}\" cannot be opened"};
// An empty list of entries to replace or remove is refused rather than treated as doing nothing.
inline constexpr ReasonCode kNoEntriesToReplace{"edit.noEntriesToReplace", "no entries to replace"};
inline constexpr ReasonCode kNoEntriesToRemove{"edit.noEntriesToRemove", "no entries to remove"};
// Entries and replacements are given as two lists that must pair one to one.
inline constexpr ReasonCode kReplacementsDoNotPair{"edit.replacementsDoNotPair",
                                                   "the entries and their replacements do not pair up"};
// Compares what the archive holds against the entries it was written with; any difference is
// reported here.
inline constexpr ReasonCode kArchiveEntriesDiffer{"edit.entriesDiffer",
                                                  "the archive does not hold the entries it was written with"};
inline constexpr ReasonCode kNewArchiveNotInPlace{"edit.newArchiveNotInPlace", "the new archive was not put in place"};
inline constexpr ReasonCode kNewFileNotInPlace{"edit.newFileNotInPlace", "the new file cannot be put in place"};
// Two checks on a new archive, each with the cause in {why}: reading it back and opening it.
inline constexpr ReasonCode kNewArchiveDoesNotReadBack{"edit.newArchiveDoesNotReadBack",
                                                       "the new archive does not read back: {why}"};
inline constexpr ReasonCode kNewArchiveDoesNotOpen{"edit.newArchiveDoesNotOpen",
                                                   "the new archive does not open: {why}"};
// Appends two causes: {why} is the first failure and {reopening} the failure to open again, e.g.
// "x; the archive cannot be opened again: y".
inline constexpr ReasonCode kAndCannotReopen{"edit.andCannotReopen",
                                             "{why}; the archive cannot be opened again: {reopening}"};
// Like kAndCannotReopen, but the second value is named {restoring} and tells why the old archive
// could not be brought back.
inline constexpr ReasonCode kAndOldNotBack{"edit.andOldNotBack",
                                           "{why}; the old archive cannot be brought back: {restoring}"};
inline constexpr ReasonCode kAndOldNotReadAgain{"edit.andOldNotReadAgain",
                                                "{why}; the old archive cannot be read again"};
// The file must be held before the swap; kCannotCreateNewArchive covers making the new archive
// beside the old one.
inline constexpr ReasonCode kCannotHoldForSwap{"edit.cannotHoldForSwap",
                                               "the archive's file cannot be held for the swap"};
inline constexpr ReasonCode kCannotCreateNewArchive{"edit.cannotCreateNewArchive",
                                                    "cannot create the new archive beside the old one"};
inline constexpr ReasonCode kNewArchiveNotOpen{"edit.newArchiveNotOpen", "the new archive is not open"};
inline constexpr ReasonCode kCannotReadArchive{"edit.cannotReadArchive", "cannot read the archive: {error}"};
// Reported without an entry name, unlike kEntryBytesNotWhole, which names the entry in {entry}.
inline constexpr ReasonCode kArchiveEndsInEntry{"edit.archiveEndsInEntry",
                                                "the archive ends before an entry's bytes do"};
// Takes {file}, {size} and {expected}, e.g. "the new archive x is 1000 bytes long instead of
// 1024"; the sizes must differ for it to apply.
inline constexpr ReasonCode kNewArchiveWrongSize{"edit.newArchiveWrongSize",
                                                 "the new archive {file} is {size} bytes long instead of {expected}"};
inline constexpr ReasonCode kNewIndexDoesNotReadBack{"edit.newIndexDoesNotReadBack",
                                                     "the index of the new archive {file} does not read back"};
// "Reach" means that 4 GiB itself is refused, so sizes must stay below 2^32 bytes;
// kContainerWouldBeTooLarge sets the same bound for one container.
inline constexpr ReasonCode kArchiveWouldBeTooLarge{"edit.archiveWouldBeTooLarge",
                                                    "the archive would reach 4 GiB, which this program cannot handle"};
// Compares the records a writer gets against the ones it planned: more, fewer, or an old extent it
// did not plan.
inline constexpr ReasonCode kWriterMoreRecords{"edit.writerMoreRecords", "more records than planned"};
inline constexpr ReasonCode kWriterFewerRecords{"edit.writerFewerRecords", "fewer records than planned"};
inline constexpr ReasonCode kWriterUnplannedExtent{"edit.writerUnplannedExtent", "an old extent that was not planned"};

// New sprite entries and converted sprite containers.
inline constexpr ReasonCode kEmptySpriteCannotBeMade{"sprite.emptyCannotBeMade",
                                                     "an empty sprite container cannot be made for \"{entry}\""};
// {limit} here bounds a new container; kFrameLimit reports the bound for a container that is being
// edited.
inline constexpr ReasonCode kNewSpriteFrameLimit{"sprite.newFrameLimit",
                                                 "a new sprite container has at most {limit} frames"};
// {version} takes a version that cannot be made; kConvertToVersion names 4 and 6 as the only
// targets.
inline constexpr ReasonCode kSpriteVersionCannotBeMade{"sprite.versionCannotBeMade",
                                                       "sprite containers of version {version} cannot be made"};
inline constexpr ReasonCode kConversionOutputNotOpened{"sprite.conversionOutputNotOpened",
                                                       "the output of the conversion cannot be opened"};
inline constexpr ReasonCode kConvertToVersion{"sprite.convertToVersion",
                                              "sprite containers convert to version 4 or 6 only"};
// States the same set of versions, 4 and 6, from the source's side, and also gives the entry and
// the version it has.
inline constexpr ReasonCode kConvertFromVersion{
    "sprite.convertFromVersion",
    "only sprite containers of version 4 or 6 convert; \"{entry}\" is of version {version}"};
inline constexpr ReasonCode kSpriteDamaged{"sprite.damaged", "the sprite container \"{entry}\" is damaged"};
// kSpriteDamaged and this one both name the entry; they differ only in whether the container is
// said to be damaged or merely not convertible.
inline constexpr ReasonCode kSpriteCannotBeConverted{"sprite.cannotBeConverted",
                                                     "the sprite container \"{entry}\" cannot be converted"};
inline constexpr ReasonCode kConvertedCannotBeWritten{"sprite.convertedCannotBeWritten",
                                                      "the converted sprite container cannot be written"};

// Editing sprite containers: frames, links, pictures and palettes.
inline constexpr ReasonCode kEntryNoLongerInArchive{"spriteEdit.entryGone", "the entry is no longer in the archive"};
// Names the entry and takes the cause in {why}; kThisSpriteCannotBeRebuilt is the same reason
// without the entry.
inline constexpr ReasonCode kSpriteCannotBeRebuilt{"spriteEdit.cannotBeRebuilt",
                                                   "the sprite container \"{entry}\" cannot be rebuilt: {why}"};
inline constexpr ReasonCode kEditOutsideEntry{"spriteEdit.outsideEntry",
                                              "an edit of \"{entry}\" reaches outside the entry"};
// The sprite-level counterpart of kArchiveChangedByOther, naming the entry whose container
// changed.
inline constexpr ReasonCode kSpriteChangedByOther{
    "spriteEdit.changedByOther",
    "the sprite container \"{entry}\" was changed by another program; open the archive again"};
// Pairs with kNotReadableSprite, which says the same without naming the entry.
inline constexpr ReasonCode kSpriteOfEntryCannotBeRead{"spriteEdit.cannotBeRead",
                                                       "the sprite container \"{entry}\" cannot be read"};
inline constexpr ReasonCode kSpriteCannotBeWritten{"spriteEdit.cannotBeWritten",
                                                   "the sprite container \"{entry}\" cannot be written"};
inline constexpr ReasonCode kNotReadableSprite{"spriteEdit.notReadable",
                                               "the entry is not a readable sprite container"};
// Short enough to fill a {why}, such as the one in kSpriteCannotBeRebuilt.
inline constexpr ReasonCode kRebuildTooManyFrames{"spriteEdit.tooManyFrames", "too many frames"};
inline constexpr ReasonCode kPaletteSectionOutside{"spriteEdit.paletteSectionOutside",
                                                   "the palette section lies outside the sprite container"};
inline constexpr ReasonCode kTextureDataOutside{"spriteEdit.textureDataOutside",
                                                "a texture's data lies outside the sprite container"};
// {frame} is the frame number whose record or data lies outside; the palette and texture forms
// above carry no number.
inline constexpr ReasonCode kFrameRecordOutside{"spriteEdit.frameRecordOutside",
                                                "the record of frame {frame} lies outside the sprite container"};
inline constexpr ReasonCode kFrameDataOutside{"spriteEdit.frameDataOutside",
                                              "the data of frame {frame} lies outside the sprite container"};
inline constexpr ReasonCode kPaletteSectionTooShort{"spriteEdit.paletteSectionTooShort",
                                                    "the palette section is too short"};
// A frame asked to be kept must exist in the container.
inline constexpr ReasonCode kKeptFrameMissing{"spriteEdit.keptFrameMissing",
                                              "a frame that the container does not have cannot be kept"};
// {frame} names the frame that would link past the last frame; kLinkPastLast says the same without
// a number.
inline constexpr ReasonCode kFrameWouldLinkPastLast{"spriteEdit.linkPastLast",
                                                    "frame {frame} would link past the last frame"};
inline constexpr ReasonCode kLinkPastLast{"spriteEdit.linkToNowhere", "a link to a frame past the last one"};
inline constexpr ReasonCode kNewRecordDoesNotMatch{"spriteEdit.newRecordDoesNotMatch",
                                                   "a new frame's record does not match its data"};
// The same bound as kArchiveWouldBeTooLarge: reaching 4 GiB is refused, so a container stays below
// 2^32 bytes.
inline constexpr ReasonCode kContainerWouldBeTooLarge{"spriteEdit.wouldBeTooLarge", "the container would reach 4 GiB"};
// Empty lists of frames or palettes are refused here rather than treated as doing nothing.
inline constexpr ReasonCode kNoFramesGiven{"spriteEdit.noFramesGiven", "no frames given"};
inline constexpr ReasonCode kNoPalettesGiven{"spriteEdit.noPalettesGiven", "no palettes given"};
// {frame} and {palette} take the number asked for that the container lacks.
inline constexpr ReasonCode kNoSuchFrameIn{"spriteEdit.noSuchFrame", "the sprite container has no frame {frame}"};
inline constexpr ReasonCode kNoSuchPaletteIn{"spriteEdit.noSuchPalette",
                                             "the sprite container has no palette {palette}"};
// These reasons keep links one step deep: a frame links to another existing frame, never to itself
// and never to a frame that is a link itself.
inline constexpr ReasonCode kLinkToItself{"spriteEdit.linkToItself", "a frame cannot link to itself"};
// Its code is frame.none, not spriteEdit.*, although it sits among the spriteEdit reasons.
inline constexpr ReasonCode kNoSuchFrame{"frame.none", "no such frame"};
inline constexpr ReasonCode kNoSuchTargetFrame{"spriteEdit.noSuchTargetFrame", "no such target frame"};
inline constexpr ReasonCode kTargetIsLink{"spriteEdit.targetIsLink", "the target frame is a link itself"};
inline constexpr ReasonCode kRelinkStopped{"spriteEdit.relinkStopped", "the relink was stopped"};
inline constexpr ReasonCode kAddAtLeastOneFrame{"spriteEdit.addAtLeastOneFrame", "at least one frame must be added"};
// {limit} is the most frames an edited container holds; kNewSpriteFrameLimit gives the bound for a
// new container.
inline constexpr ReasonCode kFrameLimit{"spriteEdit.frameLimit", "a sprite container holds at most {limit} frames"};
// Takes {frame} and {target}, e.g. "frame 3 links to frame 1, which would go" when frame 1 is to
// be removed while frame 3 stays.
inline constexpr ReasonCode kLinkWouldGo{"spriteEdit.linkWouldGo",
                                         "frame {frame} links to frame {target}, which would go"};
// {frame} is one frame on the circle of links; any frame on it would do as the one named.
inline constexpr ReasonCode kLinksInCircle{"spriteEdit.linksInCircle", "frame {frame} links in a circle"};
inline constexpr ReasonCode kReplacementStopped{"spriteEdit.replacementStopped",
                                                "the replacement of the frames was stopped"};
// The reasons below it start with "it" so that they read after this one: file a.png with why "it
// is missing" reads "the picture a.png: it is missing".
inline constexpr ReasonCode kPictureFailed{"spriteEdit.pictureFailed", "the picture {file}: {why}"};
inline constexpr ReasonCode kPictureMissing{"spriteEdit.pictureMissing", "it is missing"};
// {width} and {height} are the picture's pixel size, e.g. "it is 5000 x 40 pixels, larger than a
// frame can be".
inline constexpr ReasonCode kPictureTooLarge{"spriteEdit.pictureTooLarge",
                                             "it is {width} x {height} pixels, larger than a frame can be"};
// Nests one level further: its own {why} takes the PNG reader's cause, such as the png.* texts
// below.
inline constexpr ReasonCode kPictureNotPng{"spriteEdit.pictureNotPng", "it cannot be read as a PNG picture: {why}"};
inline constexpr ReasonCode kPictureCannotBeTakenIn{"spriteEdit.pictureCannotBeTakenIn",
                                                    "it cannot be taken in: {why}"};
inline constexpr ReasonCode kPictureCannotBeCropped{"spriteEdit.pictureCannotBeCropped", "it cannot be cropped"};
inline constexpr ReasonCode kPictureCannotBeCompressed{"spriteEdit.pictureCannotBeCompressed",
                                                       "it cannot be compressed"};
inline constexpr ReasonCode kNoEntryGiven{"spriteEdit.noEntryGiven", "no entry given"};
inline constexpr ReasonCode kStreamsCannotBeOpened{"spriteEdit.streamsCannotBeOpened", "the streams cannot be opened"};
// Unlike kEntryPasswordProtected, this one names no entry, since the entry is known from the edit.
inline constexpr ReasonCode kThisEntryPasswordProtected{"spriteEdit.entryPasswordProtected",
                                                        "the entry is password-protected"};
// Versions 4, 5 and 6 have palettes, and of these only version 6 holds a list of them
// (kOnlyVersion6HasPaletteList).
inline constexpr ReasonCode kOnlyVersionsWithPalettes{"palette.onlyVersions456",
                                                      "only sprite containers of version 4, 5 or 6 have palettes"};
inline constexpr ReasonCode kNewPaletteSectionUnreadable{"palette.sectionUnreadable",
                                                         "the new palette section cannot be read"};
// {version} is the target container's version, which the new palette section must match.
inline constexpr ReasonCode kNewPaletteSectionWrongVersion{
    "palette.sectionWrongVersion", "the new palette section is not one of a version-{version} container"};
// The form without the entry; its cause goes in {why}.
inline constexpr ReasonCode kThisSpriteCannotBeRebuilt{"palette.cannotBeRebuilt",
                                                       "the sprite container cannot be rebuilt: {why}"};
inline constexpr ReasonCode kThisSpriteCannotBeWritten{"palette.cannotBeWritten",
                                                       "the sprite container cannot be written"};
// {count} is the number of colours given, e.g. "a palette holds at most 256 colours, not 300".
inline constexpr ReasonCode kPaletteTooManyColours{"palette.tooManyColours",
                                                   "a palette holds at most 256 colours, not {count}"};
inline constexpr ReasonCode kOnlyVersion6HasPaletteList{"palette.onlyVersion6",
                                                        "only sprite containers of version 6 hold a list of palettes"};
inline constexpr ReasonCode kAddAtLeastOnePalette{"palette.addAtLeastOne", "at least one palette must be added"};
// {limit} bounds the palettes of one container; kAddAtLeastOnePalette bounds the count from below
// at one.
inline constexpr ReasonCode kPaletteLimit{"palette.limit", "a sprite container holds at most {limit} palettes"};

// Extraction: entries, pictures and GIF files written out.
inline constexpr ReasonCode kNoReadableSource{"extract.noReadableSource", "the archive has no readable source"};
// Quotes the entry like kNoSuchEntry but has its own extract.* code and shorter text.
inline constexpr ReasonCode kPictureNoSuchEntry{"extract.noSuchEntry", "no entry \"{entry}\""};
inline constexpr ReasonCode kEntryIsNoSprite{"extract.notSprite", "the entry is not a sprite container"};
inline constexpr ReasonCode kEntryBytesEndEarly{"extract.bytesEndEarly", "the entry's bytes end early"};
inline constexpr ReasonCode kCannotReadEntryBytes{"extract.cannotReadBytes", "cannot read the entry's bytes"};
// The plain form and the {error} form follow the same pattern as the *Why pairs above, but name
// the cause {error}.
inline constexpr ReasonCode kCannotReadEntryBytesWhy{"extract.cannotReadBytesWhy",
                                                     "cannot read the entry's bytes: {error}"};
inline constexpr ReasonCode kCannotCopyEntryBytes{"extract.cannotCopyBytes", "cannot copy the entry's bytes: {error}"};
// kCannotCopyEntryBytes and kCannotWriteOutput also take their cause in {error}.
inline constexpr ReasonCode kCannotWriteOutput{"extract.cannotWrite", "cannot write: {error}"};
inline constexpr ReasonCode kCannotReachEntryBytes{"extract.cannotReachBytes", "cannot reach the entry's bytes"};
// Takes {first}, {end} and {size}, e.g. "its data, bytes 100 to 200, lies past the end of the
// archive (150 bytes)", which applies when {end} is past {size}.
inline constexpr ReasonCode kDataPastEnd{
    "extract.dataPastEnd", "its data, bytes {first} to {end}, lies past the end of the archive ({size} bytes)"};
// Just one word, so that it fits into another reason's sentence.
inline constexpr ReasonCode kExtractionStopped{"extract.stopped", "stopped"};
inline constexpr ReasonCode kNoOutputFolder{"extract.noOutputFolder", "no output folder"};
inline constexpr ReasonCode kNoFrames{"extract.noFrames", "no frames"};
// {frame} is a frame number past the last one; kFrameLinksNowhere takes a frame whose link has no
// target.
inline constexpr ReasonCode kFramePastLast{"extract.framePastLast", "frame {frame} is past the last frame"};
inline constexpr ReasonCode kFrameLinksNowhere{"extract.frameLinksNowhere", "frame {frame} links nowhere"};
inline constexpr ReasonCode kFrameNotInGif{"extract.frameNotInGif", "frame {frame} does not fit in a GIF"};
// The first is about one frame, the second about the frames together not fitting one GIF screen.
inline constexpr ReasonCode kFramesNotOnOneScreen{"extract.framesNotOnOneScreen",
                                                  "the frames do not fit on one GIF screen"};
inline constexpr ReasonCode kNoFrameDrawn{"extract.noFrameDrawn", "none of the frames could be drawn"};
// Reports one frame that failed, with its cause in {why}; kNoFrameDrawn is for when every frame
// failed.
inline constexpr ReasonCode kFrameCannotBeDrawn{"extract.frameCannotBeDrawn", "frame {frame} cannot be drawn: {why}"};
inline constexpr ReasonCode kUnknownPictureFormat{"extract.unknownPictureFormat", "unknown picture format"};
inline constexpr ReasonCode kCannotEncodeGif{"extract.cannotEncodeGif", "cannot encode the GIF"};
inline constexpr ReasonCode kOutputCannotBeWritten{"extract.outputCannotBeWritten", "cannot write {file}"};
// Takes {file}, plus {why} in the second form, like the other plain and *Why pairs in this file.
inline constexpr ReasonCode kOutputCannotBeWrittenWhy{"extract.outputCannotBeWrittenWhy", "cannot write {file}: {why}"};

// Drawing a frame.
inline constexpr ReasonCode kNotDdsTexture{"render.notDds", "texture format {format} is not DDS"};
// Has the same text as kDdsTooLarge but its own render.* code, so the two places stay apart.
inline constexpr ReasonCode kTextureTooLarge{"render.textureTooLarge", "the texture is too large"};
inline constexpr ReasonCode kTextureNotDecoded{"render.textureNotDecoded", "the texture cannot be decoded: {why}"};
inline constexpr ReasonCode kTextureNotStored{"render.textureNotStored", "the texture cannot be stored"};
inline constexpr ReasonCode kLinkLeadsNowhere{"render.linkLeadsNowhere", "the frame's link leads nowhere"};
inline constexpr ReasonCode kFrameWithoutSprite{"render.frameWithoutSprite",
                                                "the frame belongs to no sprite container"};
inline constexpr ReasonCode kFrameTooLarge{"render.frameTooLarge", "the frame is too large"};
inline constexpr ReasonCode kTextureMissing{"render.textureMissing", "the frame's texture does not exist"};
// {format} takes the texture format as read; kNotDdsTexture and kFrameFormatUnknown use the same
// word.
inline constexpr ReasonCode kTextureFormatUnknown{"render.textureFormatUnknown",
                                                  "texture format {format} is not known"};
inline constexpr ReasonCode kTexturePixelsNotConverted{"render.texturePixelsNotConverted",
                                                       "the texture's pixels cannot be converted"};
inline constexpr ReasonCode kTextureRectInverted{"render.textureRectInverted", "the texture rectangle is inverted"};
// A texture rectangle must be non-inverted, lie inside its texture and be turnable; each breach
// has a code.
inline constexpr ReasonCode kTextureRectOutside{"render.textureRectOutside",
                                                "the texture rectangle reaches outside its texture"};
inline constexpr ReasonCode kTextureRectNotTurned{"render.textureRectNotTurned",
                                                  "the texture rectangle cannot be turned"};
inline constexpr ReasonCode kPaletteGridTooLarge{"render.paletteGridTooLarge", "the palette grid is too large"};
inline constexpr ReasonCode kPaletteNotApplied{"render.paletteNotApplied", "the frame's palette cannot be applied"};
inline constexpr ReasonCode kFrameHasNoPixels{"render.frameHasNoPixels", "the frame has no pixels"};
inline constexpr ReasonCode kFrameFormatUnknown{"render.frameFormatUnknown", "frame format {format} is not known"};
inline constexpr ReasonCode kFramePixelsNotConverted{"render.framePixelsNotConverted",
                                                     "the frame's pixels cannot be converted"};
// Differs from kDataLargerThanPicture, which is about data being too long: here the data is too
// short.
inline constexpr ReasonCode kFrameDataTooShort{"render.frameDataTooShort",
                                               "the frame's data is shorter than its picture"};
inline constexpr ReasonCode kGlowNotApplied{"render.glowNotApplied", "the glow layer cannot be applied"};
inline constexpr ReasonCode kMultiplyNotApplied{"render.multiplyNotApplied", "the colour multiply cannot be applied"};
// Shares the "too large" wording with kPaletteGridTooLarge and kFrameTooLarge, each with its own
// code.
inline constexpr ReasonCode kKeyPointCanvasTooLarge{"render.keyPointCanvasTooLarge",
                                                    "the key point canvas is too large"};
// An entry that is missing at drawing time; the extraction and entry reasons above quote its name,
// while this one gives none.
inline constexpr ReasonCode kNoSuchEntryToDraw{"render.noSuchEntry", "no such entry"};

// PNG pictures read and written, DDS textures decoded.
inline constexpr ReasonCode kPngStreamsNotOpened{"png.streamsNotOpened", "cannot open the streams"};
inline constexpr ReasonCode kNotPng{"png.notPng", "not a PNG file"};
inline constexpr ReasonCode kPngEndsEarly{"png.endsEarly", "the PNG data ends early"};
// Uses {detail}, not {why}, for what is damaged, so a caller must give that name.
inline constexpr ReasonCode kPngDamaged{"png.damaged", "the PNG data is damaged: {detail}"};
inline constexpr ReasonCode kPngTooLarge{"png.tooLarge", "the picture is too large"};
inline constexpr ReasonCode kPngUnexpectedLayout{"png.unexpectedLayout", "unexpected pixel layout after conversion"};
inline constexpr ReasonCode kPngPixelsNotStored{"png.pixelsNotStored", "cannot store the pixels"};
// One code covers both an empty picture and one that is too large to write.
inline constexpr ReasonCode kPngNothingToWrite{"png.nothingToWrite",
                                               "no picture to write, or the picture is too large"};
// Level 0 is the stored file of PngStored.h, while 1 to 9 and -1 are the zlib levels
// CompressImageData takes.
inline constexpr ReasonCode kPngBadLevel{"png.badLevel", "the compression level must be -1 to 9"};
inline constexpr ReasonCode kPngOutputNotOpened{"png.outputNotOpened", "cannot open the output"};
// WriteStoredPng returns this when the zlib stream of stored blocks would exceed
// PngFileWriter::kMaxImageData bytes.
inline constexpr ReasonCode kPngTooLargeUncompressed{"png.tooLargeUncompressed",
                                                     "the picture is too large for an uncompressed PNG file"};
// WriteStoredPng returns this when PngFileWriter::Finish reports a failed write or a wrong byte
// count.
inline constexpr ReasonCode kPngCannotWrite{"png.cannotWrite", "cannot write the PNG data"};
// These two match the causes for which CompressImageData returns false: memory, or zlib.
inline constexpr ReasonCode kPngNoMemoryToCompress{"png.noMemoryToCompress",
                                                   "cannot compress the picture: out of memory"};
inline constexpr ReasonCode kPngCannotCompress{"png.cannotCompress", "cannot compress the picture"};
inline constexpr ReasonCode kDdsCannotOpen{"dds.cannotOpen", "cannot open the texture"};
inline constexpr ReasonCode kDdsHeaderIncomplete{"dds.headerIncomplete", "the DDS header is incomplete"};
inline constexpr ReasonCode kDdsCannotRead{"dds.cannotRead", "cannot read the texture"};
inline constexpr ReasonCode kNotDds{"dds.notDds", "not a DDS file"};
// DDS files with the DX10 extended header are refused outright, apart from the other format
// checks.
inline constexpr ReasonCode kDdsDx10{"dds.dx10", "DDS files with the DX10 header are not supported"};
inline constexpr ReasonCode kDdsWrongSize{"dds.wrongSize", "the DDS size is not the texture's"};
inline constexpr ReasonCode kDdsTooLarge{"dds.tooLarge", "the texture is too large"};
// The row pitch must be at least a row's byte length; a shorter pitch would make rows overlap.
inline constexpr ReasonCode kDdsPitchTooShort{"dds.pitchTooShort", "the DDS row pitch is shorter than a row"};
inline constexpr ReasonCode kDdsDataEndsEarly{"dds.dataEndsEarly", "the DDS surface data ends early"};
// This ends the DDS checks, which run from opening and the header through size and pitch to the
// surface data and pixel format.
inline constexpr ReasonCode kDdsUnsupportedFormat{"dds.unsupportedFormat", "unsupported DDS pixel format"};

// Packed files, and entries unpacked from them or from archives.
inline constexpr ReasonCode kPackedNoMagic{"packed.noMagic", "it does not begin with the packed file's magic"};
inline constexpr ReasonCode kPackedNotWritten{"packed.notWritten", "the unpacked content cannot be written"};
inline constexpr ReasonCode kPackedHeaderCutShort{"packed.headerCutShort", "its header is cut short"};
// Takes {count} and {size}: the chunk count the header claims, and the file's length, which cannot
// hold that many chunks.
inline constexpr ReasonCode kPackedTooManyChunks{
    "packed.tooManyChunks", "its header claims {count} chunks, more than its {size} bytes can hold"};
// The chunk reasons share the words {chunk} and {count}, e.g. "chunk 3 of 10 is cut short".
inline constexpr ReasonCode kChunkCutShort{"packed.chunkCutShort", "chunk {chunk} of {count} is cut short"};
// {size} is the memory the chunk asks for, which is more than can be had.
inline constexpr ReasonCode kChunkNeedsMemory{
    "packed.chunkNeedsMemory", "chunk {chunk} of {count} needs {size} bytes of memory, more than there are"};
inline constexpr ReasonCode kChunkCannotBeRead{"packed.chunkCannotBeRead", "chunk {chunk} of {count} cannot be read"};
inline constexpr ReasonCode kChunkDigestDiffers{"packed.chunkDigestDiffers",
                                                "chunk {chunk} of {count} does not match its digest"};
inline constexpr ReasonCode kChunkNotWritten{"packed.chunkNotWritten",
                                             "chunk {chunk} of {count} cannot be written out"};
// The chunks hold bzip2 data; this code is for data that does not decode.
inline constexpr ReasonCode kChunkDamaged{"packed.chunkDamaged", "chunk {chunk} of {count} holds damaged bzip2 data"};
// {limit} is the most bytes a chunk may unpack to; any chunk going over is refused.
inline constexpr ReasonCode kChunkTooLarge{
    "packed.chunkTooLarge", "chunk {chunk} of {count} unpacks to more than the {limit} bytes a chunk may hold"};
// Its {why} can take reasons worded like kPackedNoMagic and kPackedHeaderCutShort, which begin
// with "it" or "its".
inline constexpr ReasonCode kPackedFileDamaged{"packed.damaged", "the packed file is damaged: {why}"};
inline constexpr ReasonCode kUnpackNoFileNamed{"packed.noFileNamed", "no file is named"};
// A lone sprite file is the only source that needs no entry name.
inline constexpr ReasonCode kUnpackNoEntryNamed{"packed.noEntryNamed",
                                                "no entry is named (only a sprite file needs none)"};
inline constexpr ReasonCode kUnpackEntryNotWritten{"packed.entryNotWritten", "the entry's bytes cannot be written"};
// The packed-file counterpart of kNoKnownMagic, whose text also names packed files.
inline constexpr ReasonCode kUnpackNoKnownMagic{
    "packed.noKnownMagic", "it is neither a packed file, an archive nor a sprite file: it begins with no known magic"};

// Merging sprite containers.
inline constexpr ReasonCode kMergeNoStream{"merge.noStream", "no stream"};
// Starts with "it" so that it reads as the {why} of kMergeSourceUnreadable, e.g. "source 2 cannot
// be read: it holds no entry".
inline constexpr ReasonCode kMergeNoEntry{"merge.noEntry", "it holds no entry"};
inline constexpr ReasonCode kMergeFirstNotSprite{"merge.firstNotSprite",
                                                 "its first entry is not a readable sprite container"};
inline constexpr ReasonCode kMergeNothing{"merge.nothing", "no sprite containers to merge"};
// Sources and their options are two lists that must pair one to one, like the entries and
// replacements in kReplacementsDoNotPair.
inline constexpr ReasonCode kMergeOptionsDoNotPair{"merge.optionsDoNotPair",
                                                   "the sources and their options do not pair up"};
inline constexpr ReasonCode kMergeSourceUnreadable{"merge.sourceUnreadable", "source {source} cannot be read: {why}"};
// kMergeSourceUnreadable is for one source; this one is for when none can be read.
inline constexpr ReasonCode kMergeNoSourceReadable{"merge.noSourceReadable",
                                                   "none of the sprite containers can be read"};
inline constexpr ReasonCode kMergeStopped{"merge.stopped", "the merge was stopped"};
inline constexpr ReasonCode kMergedCannotBeWritten{"merge.cannotBeWritten", "the merged container cannot be written"};
// {frame} and {source} name the frame and which source it came from; the three reasons after it
// add a {why} or drop {source}.
inline constexpr ReasonCode kMergedFrameTooLarge{
    "merge.frameTooLarge", "frame {frame} of source {source} would make the merged frame larger than a frame can be"};
inline constexpr ReasonCode kMergedFrameCannotBeDrawn{"merge.frameCannotBeDrawn",
                                                      "frame {frame} of source {source} cannot be drawn: {why}"};
inline constexpr ReasonCode kMergedFrameCannotBeLaid{
    "merge.frameCannotBeLaid", "frame {frame} of source {source} cannot be laid over the others: {why}"};
// Takes only {frame}, since by this step the frame belongs to the merged container.
inline constexpr ReasonCode kMergedFrameNotCompressed{"merge.frameNotCompressed", "frame {frame} cannot be compressed"};

}  // namespace reasons
