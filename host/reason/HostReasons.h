/*
 * Defines the host's reason codes as constant pairs of a dotted identifier and a message template,
 * grouped by the area they arise in. Templates name their slots in braces, such as {path}, {limit}
 * or {error}, which are filled in when a reason is raised. Templates with no braces are fixed
 * texts.
 */
#pragma once

#include "formats/reason/FormatReasons.h"

// The reasons that arise in the program's host: the script functions, the
// archives it keeps and the pictures it serves (how to add one:
// common/reason/Reason.h). ui/test/reasons.test.js reads this file: keep one
// ReasonCode a definition, its code and template as string literals.
namespace reasons {

// Archives kept open for the page.
inline constexpr ReasonCode kAnOpenArchive{"host.anOpenArchive", "an archive open in the program"};
// One code covers two cases: the archive is not open, or another task holds it.
inline constexpr ReasonCode kArchiveNotTaken{"host.archiveNotTaken",
                                             "the archive is not open, or another task kept it busy"};
inline constexpr ReasonCode kArchiveStaysBusy{"host.archiveStaysBusy", "the archive stays busy"};
inline constexpr ReasonCode kNoSuchEntryInArchive{"host.noSuchEntry", "the archive has no such entry"};
inline constexpr ReasonCode kEmptyEntry{"host.emptyEntry", "the entry is empty"};
// The {frames} slot sits between escaped quotes, so the given text shows quoted.
inline constexpr ReasonCode kNoListOfFrames{"host.noListOfFrames", "\"{frames}\" is no list of frames"};

// What the page's file functions leave alone.
inline constexpr ReasonCode kOpenArchiveLeftAlone{"host.openArchiveLeftAlone",
                                                  "{path} is an archive open in the program; left where it is"};
// Same {path} slot as kOpenArchiveLeftAlone, for a path that contains an open archive rather than
// being one.
inline constexpr ReasonCode kHoldsOpenArchiveLeftAlone{"host.holdsOpenArchiveLeftAlone",
                                                       "{path} holds an archive open in the program; left where it is"};
// The root folder and any path holding the home folder share one code and message.
inline constexpr ReasonCode kRootOrHomeLeftAlone{
    "host.rootOrHomeLeftAlone", "{path} is the root folder or holds the home folder; left where it is"};
// These two share the open-archive condition of the codes above and name the action skipped:
// writing or extracting.
inline constexpr ReasonCode kOpenArchiveNotWritten{"host.openArchiveNotWritten",
                                                   "{path} is an archive open in the program; nothing was written"};
inline constexpr ReasonCode kOpenArchiveNotExtracted{"host.openArchiveNotExtracted",
                                                     "{path} is an archive open in the program; nothing was extracted"};

// Moving and copying files.
inline constexpr ReasonCode kCannotCopyInto{"transfer.cannotCopyInto", "cannot copy into {file}: {error}"};
// Transfer messages put the file first and the underlying error text last, in {error}.
inline constexpr ReasonCode kCannotSetTime{"transfer.cannotSetTime", "cannot set the time of {file}: {error}"};
inline constexpr ReasonCode kCannotSetMode{"transfer.cannotSetMode", "cannot set the mode of {file}: {error}"};
inline constexpr ReasonCode kOnlyFilesMove{"transfer.onlyFilesMove", "only files move to another file system"};
inline constexpr ReasonCode kPathEmpty{"transfer.pathEmpty", "a path is empty"};
// Two path slots, {from} and {to}, plus {error}.
inline constexpr ReasonCode kCannotMove{"transfer.cannotMove", "cannot move {from} to {to}: {error}"};
inline constexpr ReasonCode kCopyOntoItself{"transfer.ontoItself", "a file cannot be copied onto itself"};

// Unpacking packed files into their targets.
inline constexpr ReasonCode kTargetIsFolder{"unpack.targetIsFolder", "the target is a folder"};
inline constexpr ReasonCode kTargetIsOpenArchive{"unpack.targetIsOpenArchive",
                                                 "the target is an archive open in the program"};
inline constexpr ReasonCode kTargetNotCreated{"unpack.targetNotCreated", "the target was not created"};
// {why} carries the underlying failure as text.
inline constexpr ReasonCode kTargetNotInPlace{"unpack.targetNotInPlace", "cannot put the target in place: {why}"};

// Checking a list of files.
inline constexpr ReasonCode kListedPathLeadsOut{"list.pathLeadsOut", "its path leads out of the list's folder"};

// Merging: the sources the page names.
inline constexpr ReasonCode kMergeLineNamesNoSource{"merge.lineNamesNoSource", "the line names no source"};

// Palette files.
inline constexpr ReasonCode kPaletteFileLimit{"paletteFile.limit", "a palette file holds at most {limit} palettes"};
inline constexpr ReasonCode kPaletteFileColourLimit{"paletteFile.colourLimit",
                                                    "a palette holds at most {limit} colours"};
// The 8-byte minimum is written into the text, and only {size} varies: a size of 5 reads "its size
// is 5, and a palette file has at least 8 bytes".
inline constexpr ReasonCode kPaletteFileTooShort{
    "paletteFile.tooShort",
    "it is too short for a palette file: its size is {size}, and a palette file has at least 8 bytes"};
// The valid range is spelled out as 1 to {limit}, beside the {count} that was read.
inline constexpr ReasonCode kPaletteFileBadCount{
    "paletteFile.badCount", "its palette count is {count}, and a palette file holds 1 to {limit} palettes"};
// Three slots: which palette, its colour count, and the colour limit.
inline constexpr ReasonCode kPaletteFileTooManyColours{
    "paletteFile.tooManyColours",
    "its palette {palette} has a colour count of {count}, and a palette holds at most {limit} colours"};
// Reads as "it ends inside palette 3 of 5", with {palette} the palette reached and {count} the
// total.
inline constexpr ReasonCode kPaletteFileCutShort{
    "paletteFile.cutShort", "its counts run past its end: it ends inside palette {palette} of {count}"};

// Downloads: where they go.
inline constexpr ReasonCode kDestinationIsOpenArchive{"download.destinationIsOpenArchive",
                                                      "an archive open in the program"};
// These download texts refer to the destination as "it" without naming it, and carry no slot
// except {why}.
inline constexpr ReasonCode kDestinationNotWritable{"download.destinationNotWritable", "it cannot be written"};
inline constexpr ReasonCode kDownloadNotInPlace{"download.notInPlace", "it cannot be put in place: {why}"};
inline constexpr ReasonCode kNoTemporaryFolder{"download.noTemporaryFolder", "the system has no temporary folder"};
inline constexpr ReasonCode kDestinationCannotBeWritten{"download.destinationCannotBeWritten",
                                                        "its destination cannot be written"};

// Frames drawn for the page.
inline constexpr ReasonCode kRenderMemoryInUse{"render.memoryInUse",
                                               "the memory set aside for pictures stayed in use; try again"};
inline constexpr ReasonCode kPictureTooLargeToDraw{"render.pictureTooLargeToDraw", "the picture is too large to draw"};
// Both slots are in MiB: needed 300 with a budget of 256 reads "drawing it takes 300 MiB, more
// than the 256 MiB set aside for pictures".
inline constexpr ReasonCode kPictureTakesTooMuch{
    "render.pictureTakesTooMuch", "drawing it takes {needed} MiB, more than the {budget} MiB set aside for pictures"};

}  // namespace reasons
