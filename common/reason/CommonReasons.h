/*
 * Declares the common library's reasons as inline constexpr ReasonCode constants, so each is one
 * compile-time object shared by every file that includes this header. Each pairs a dotted code
 * string, whose first part names its group (file, folder, replace, path, text, http, net,
 * download, memory), with an English message template whose names in braces mark the values the
 * message needs. The headings split the list into files and folders, safe replacement, names kept
 * inside a folder, code page text, and downloads with their network and decoding failures, then
 * one memory reason.
 */
#pragma once

#include "common/reason/Reason.h"

// The reasons that arise in the common library (how to add one: Reason.h).
// ui/test/reasons.test.js reads this file: keep one ReasonCode a
// definition, its code and template as string literals.
namespace reasons {

// Files and folders.
inline constexpr ReasonCode kFileCannotOpen{"file.cannotOpen", "cannot open {file}: {error}"};
// The file.cannot* templates share one shape, the {file} then a colon and {error}, so the same two
// values complete any of them.
inline constexpr ReasonCode kFileCannotExamine{"file.cannotExamine", "cannot examine {file}: {error}"};
inline constexpr ReasonCode kFileCannotLock{"file.cannotLock", "cannot lock {file}: {error}"};
inline constexpr ReasonCode kFileCannotTruncate{"file.cannotTruncate", "cannot empty {file}: {error}"};
inline constexpr ReasonCode kFileCannotResize{"file.cannotResize", "cannot change the size of {file}: {error}"};
inline constexpr ReasonCode kFileCannotRead{"file.cannotRead", "cannot read {file}: {error}"};
inline constexpr ReasonCode kFileCannotWrite{"file.cannotWrite", "cannot write {file}: {error}"};
inline constexpr ReasonCode kFileCannotSeek{"file.cannotSeek", "cannot seek in {file}: {error}"};
inline constexpr ReasonCode kFileCannotCopyFrom{"file.cannotCopyFrom", "cannot copy from {file}: {error}"};
// kFileIsFolder and kFileNotRegular take only {file}: the kind of the path is the whole message,
// so there is no {error}.
inline constexpr ReasonCode kFileIsFolder{"file.isFolder", "{file} is a folder"};
inline constexpr ReasonCode kFileNotRegular{"file.notRegular",
                                            "{file} is not a regular file (a pipe, a device or a socket)"};
// No {error} here: the message itself says the file is taken by another program.
inline constexpr ReasonCode kFileInUse{"file.inUse", "{file} is in use by another program"};
// There are two reasons at the same 4 GiB line: kFileTooLarge for a file already at or past it,
// and kFileWouldBeTooLarge for a file that a write would take there.
inline constexpr ReasonCode kFileTooLarge{"file.tooLarge",
                                          "{file} is 4 GiB or larger, which this program cannot handle"};
inline constexpr ReasonCode kFileWouldBeTooLarge{"file.wouldBeTooLarge", "{file} would reach 4 GiB"};
inline constexpr ReasonCode kFileEndsEarly{"file.endsEarly", "unexpected end of {file}"};
inline constexpr ReasonCode kFileSeekBeforeStart{"file.seekBeforeStart", "seek before the start of {file}"};
// From here to kFileBadMode the templates have no placeholders at all, so they say nothing about
// which file is meant.
inline constexpr ReasonCode kFileReadOnly{"file.readOnly", "the file is open for reading only"};
inline constexpr ReasonCode kFileNotOpen{"file.notOpen", "the file is not open"};
inline constexpr ReasonCode kFileNoName{"file.noName", "no file to open"};
inline constexpr ReasonCode kFileBadMode{"file.badMode", "unsupported open mode"};
// The destination and source reasons likewise name no file; they speak of the two ends of a copy.
inline constexpr ReasonCode kFileCannotWriteDestination{"file.cannotWriteDestination",
                                                        "cannot write to the destination"};
inline constexpr ReasonCode kFileSourceTooShort{"file.sourceTooShort", "the source is too short"};
inline constexpr ReasonCode kFileCannotReachSource{"file.cannotReachSource", "cannot reach the source's bytes"};
inline constexpr ReasonCode kFileCannotReadSource{"file.cannotReadSource", "cannot read the source"};
// The same, said of "it": the file the user named.
inline constexpr ReasonCode kItCannotBeRead{"file.itCannotBeRead", "it cannot be read: {error}"};
// Each it-variant keeps the file prefix but puts "it" into the code, as file.itIsFolder beside
// file.isFolder, so the two forms have different code strings.
inline constexpr ReasonCode kItCannotBeExamined{"file.itCannotBeExamined", "it cannot be examined: {error}"};
inline constexpr ReasonCode kItIsFolder{"file.itIsFolder", "it is a folder"};
inline constexpr ReasonCode kItIsNotRegular{"file.itIsNotRegular",
                                            "it is not a regular file (a pipe, a device or a socket)"};
inline constexpr ReasonCode kItIsInUse{"file.itIsInUse", "it is in use by another program"};
inline constexpr ReasonCode kItIsTooLarge{"file.itIsTooLarge",
                                          "it is 4 GiB or larger, which this program cannot handle"};
inline constexpr ReasonCode kItEndsEarly{"file.itEndsEarly", "it ends sooner than expected"};
// kFileCannotReadBack and the codes after it return to the {file} form, even though they follow
// the it-variants.
inline constexpr ReasonCode kFileCannotReadBack{"file.cannotReadBack", "cannot read back {file}: {error}"};
inline constexpr ReasonCode kFileCannotRemove{"file.cannotRemove", "cannot remove {file}: {error}"};
// kFileCannotRemoveFolder states its cause in the text, so unlike kFileCannotRemove it takes only
// {file}.
inline constexpr ReasonCode kFileCannotRemoveFolder{"file.cannotRemoveFolder", "cannot remove {file}: it is a folder"};
inline constexpr ReasonCode kFileCannotWriteToDisk{"file.cannotWriteToDisk",
                                                   "cannot write {file} to the disk: {error}"};
// This reason takes {path}, not {file}, because its value is a whole path in which no file name
// was found.
inline constexpr ReasonCode kFileNoNameIn{"file.noNameIn", "no file name in {path}"};
// The constant's name and its code differ here (kNoTemporaryFile against file.noTemporary), so
// search by the code string when matching a code to its constant.
inline constexpr ReasonCode kNoTemporaryFile{"file.noTemporary", "no temporary file can be made"};
// The folder codes take {folder}, except kFolderOfCannotSync, which takes {file} and speaks of
// that file's folder.
inline constexpr ReasonCode kFolderCannotOpen{"folder.cannotOpen", "cannot open the folder {folder}: {error}"};
inline constexpr ReasonCode kFolderCannotSync{"folder.cannotSync", "cannot write the folder {folder} to disk: {error}"};
inline constexpr ReasonCode kFolderOfCannotSync{"folder.ofCannotSync",
                                                "cannot write the folder of {file} to the disk: {error}"};
inline constexpr ReasonCode kFolderCannotCreate{"folder.cannotCreate", "cannot create the folder {folder}: {error}"};

// Replacing files safely: a temporary file beside the target, swapped in.
inline constexpr ReasonCode kTempCannotCreate{"replace.cannotCreateTemp",
                                              "cannot create a temporary file beside {file}: {error}"};
// The permissions failure sits in the replace group and takes {file} and {error}.
inline constexpr ReasonCode kTempCannotSetMode{"replace.cannotSetMode",
                                               "cannot set the permissions of {file}: {error}"};
inline constexpr ReasonCode kSwapCannotMoveAside{"replace.cannotMoveAside", "cannot move {file} aside: {error}"};
inline constexpr ReasonCode kSwapCannotKeepBackup{"replace.cannotKeepBackup",
                                                  "cannot keep a backup of {file}: {error}"};
// kSwapCannotRename needs two paths, {from} as the source of the rename and {file} as its target,
// plus {error}.
inline constexpr ReasonCode kSwapCannotRename{"replace.cannotRename", "cannot rename {from} to {file}: {error}"};
inline constexpr ReasonCode kSwapCannotRemoveBackup{"replace.cannotRemoveBackup",
                                                    "cannot remove the backup {file}: {error}"};
inline constexpr ReasonCode kSwapCannotBringBack{"replace.cannotBringBack", "cannot bring back {file}: {error}"};
// There is no {error}: the template itself states the cause, that the target is no longer what was
// read.
inline constexpr ReasonCode kSwapTargetChanged{
    "replace.targetChanged", "{file} is no longer the file that was read: another program changed or replaced it"};
// Carries {file}, {from} and {error}: where the other program's file now stands, and where the
// file would be put back from.
inline constexpr ReasonCode kSwapCannotPutBack{
    "replace.cannotPutBack", "another program put a file at {file}, which cannot be put back from {from}: {error}"};
inline constexpr ReasonCode kReplaceCannotWrite{"replace.cannotWrite", "cannot write the new content of {file}"};
inline constexpr ReasonCode kReplaceDoesNotReadBack{"replace.doesNotReadBack",
                                                    "the new content of {file} does not read back correctly"};
// Although it sits among the replace codes, this reason and kFolderNotPlain use the path prefix
// and take {folder}.
inline constexpr ReasonCode kSymbolicLinkOnTheWay{"path.symbolicLink",
                                                  "{folder} is a symbolic link: no file is reached through one"};
inline constexpr ReasonCode kFolderNotPlain{"path.folderNotPlain", "the folder {folder} is not a plain name"};
inline constexpr ReasonCode kNothingToPutInPlace{"replace.nothingToPutInPlace", "no file to put in place"};
inline constexpr ReasonCode kCannotPutInPlace{"replace.cannotPutInPlace", "cannot put {file} in place: {error}"};
inline constexpr ReasonCode kTempReplaced{
    "replace.tempReplaced", "another program put something else where the new {file} was written: it is not put in place"};
// {what} supplies the whole description after "is", so the template names no kind of protection
// itself.
inline constexpr ReasonCode kFileIsProtected{"replace.fileIsProtected", "{file} is {what}"};

// Names from files or the page that must stay inside a folder.
inline constexpr ReasonCode kNameHoldsNul{"path.nameHoldsNul", "the name \"{name}\" holds a NUL character"};
inline constexpr ReasonCode kNameIsAbsolute{"path.nameIsAbsolute", "the name \"{name}\" is an absolute path"};
inline constexpr ReasonCode kNameHasDrive{"path.nameHasDrive", "the name \"{name}\" starts with a drive"};
// Every path.name* template takes only {name}, the name as given, and states in its text the rule
// the name breaks.
inline constexpr ReasonCode kNameLeadsOut{"path.nameLeadsOut", "the name \"{name}\" leads out of its folder"};
inline constexpr ReasonCode kNamePartTooLong{"path.namePartTooLong",
                                             "the name \"{name}\" has a component that is too long"};
inline constexpr ReasonCode kNameNamesNoFile{"path.nameNamesNoFile", "the name \"{name}\" names no file"};
inline constexpr ReasonCode kNamePathTooLong{"path.namePathTooLong",
                                             "the name \"{name}\" gives a path that is too long"};
// kPathNamesNoFile is the path form of kNameNamesNoFile and takes {path} instead of {name}.
inline constexpr ReasonCode kPathNamesNoFile{"path.namesNoFile", "the path \"{path}\" names no file"};

// Text in the legacy code page.
inline constexpr ReasonCode kCodePageUnavailable{"text.codePageUnavailable",
                                                 "code page {codePage} is not available ({error})"};
inline constexpr ReasonCode kTextNotExact{"text.notExact",
                                          "the text cannot be written exactly in code page {codePage}"};
inline constexpr ReasonCode kUnpairedSurrogate{"text.unpairedSurrogate", "the text holds an unpaired surrogate {unit}"};
// kCharacterNotInCodePage quotes the {character} and adds its {unit}, while the control-character
// reason gives only {unit}.
inline constexpr ReasonCode kCharacterNotInCodePage{
    "text.characterNotInCodePage", "\"{character}\" ({unit}) cannot be written in code page {codePage}"};
inline constexpr ReasonCode kControlNotInCodePage{
    "text.controlNotInCodePage", "the control character {unit} cannot be written in code page {codePage}"};

// Downloads: what the server answered, and what went wrong on the way.
inline constexpr ReasonCode kHttpBadRequest{"http.badRequest", "bad request ({status})"};
inline constexpr ReasonCode kHttpNotAuthorised{"http.notAuthorised", "not authorised ({status})"};
inline constexpr ReasonCode kHttpForbidden{"http.forbidden", "forbidden ({status})"};
inline constexpr ReasonCode kHttpNotFound{"http.notFound", "not found ({status})"};
inline constexpr ReasonCode kHttpRequestTimedOut{"http.requestTimedOut", "timed out ({status})"};
inline constexpr ReasonCode kHttpGone{"http.gone", "gone ({status})"};
inline constexpr ReasonCode kHttpTooManyRequests{"http.tooManyRequests", "too many requests ({status})"};
inline constexpr ReasonCode kHttpServerError{"http.serverError", "server error ({status})"};
inline constexpr ReasonCode kHttpBadGateway{"http.badGateway", "bad gateway ({status})"};
inline constexpr ReasonCode kHttpUnavailable{"http.unavailable", "service unavailable ({status})"};
inline constexpr ReasonCode kHttpGatewayTimedOut{"http.gatewayTimedOut", "gateway timed out ({status})"};
// kHttpStatus names no kind of answer, only the {status} the server gave.
inline constexpr ReasonCode kHttpStatus{"http.status", "the server answered {status}"};
// kHttpNotHttp and kHttpNoHost quote the {url}, so an empty address shows as a pair of quotes.
inline constexpr ReasonCode kHttpNotHttp{"http.notHttp",
                                         "cannot download \"{url}\": only http and https addresses are supported"};
inline constexpr ReasonCode kHttpNoHost{"http.noHost", "the address \"{url}\" names no server"};
inline constexpr ReasonCode kHttpInternal{"http.internal", "internal error: {error}"};
inline constexpr ReasonCode kHttpTlsSetup{"http.tlsSetup", "cannot set up secure connections: {error}"};
inline constexpr ReasonCode kHttpCannotFindServer{"http.cannotFindServer", "cannot find the server {host}: {error}"};
// The order differs from its neighbours: {error} comes first, and the {host}:{port} pair follows
// in parentheses.
inline constexpr ReasonCode kHttpCannotConnect{"http.cannotConnect", "{error} (cannot connect to {host}:{port})"};
inline constexpr ReasonCode kHttpTlsFailed{"http.tlsFailed", "secure connection to {host} failed: {error}"};
inline constexpr ReasonCode kHttpCannotSend{"http.cannotSend", "cannot send the request to {host}: {error}"};
inline constexpr ReasonCode kHttpClosedWithoutAnswer{"http.closedWithoutAnswer",
                                                     "{host} closed the connection without an answer"};
inline constexpr ReasonCode kHttpNoAnswer{"http.noAnswer", "no answer from {host}: {error}"};
// {size} is the byte limit the header block went past, not the block's own size.
inline constexpr ReasonCode kHttpHeadTooLarge{"http.headTooLarge",
                                              "{host} sent a header block larger than {size} bytes"};
inline constexpr ReasonCode kHttpTooManyRedirects{"http.tooManyRedirects", "too many redirects from {url}"};
// The range reasons end with the {url} in parentheses; kHttpRangeAnsweredWith also gives the
// {status} that came back instead of the range.
inline constexpr ReasonCode kHttpRangeAnsweredWith{"http.rangeAnsweredWith",
                                                   "the server answered {status} to a range request ({url})"};
inline constexpr ReasonCode kHttpOtherRange{"http.otherRange",
                                            "the server sent another range than the one asked for ({url})"};
inline constexpr ReasonCode kHttpEncodingChanged{
    "http.encodingChanged", "the server changed the encoding of the body between requests ({url})"};
// These are two forms of the same limit: kHttpTooLargeOf when the byte {size} is known, and
// kHttpTooLarge without it.
inline constexpr ReasonCode kHttpTooLargeOf{"http.tooLargeOf",
                                            "{url} is 4 GiB or larger ({size} bytes); such files are not supported"};
inline constexpr ReasonCode kHttpTooLarge{"http.tooLarge", "{url} is 4 GiB or larger; such files are not supported"};
inline constexpr ReasonCode kHttpClosedEarly{"http.closedEarly",
                                             "{host} closed the connection before the end of the body"};
inline constexpr ReasonCode kHttpBroke{"http.broke", "the connection to {host} broke: {error}"};
// {ms} is the wait in milliseconds after which {host} was taken as silent.
inline constexpr ReasonCode kHttpTimedOut{"http.timedOut", "timed out: {host} did not answer for {ms} ms"};
// kHttpBadLength and the two encoding reasons quote the header {value} the server sent.
inline constexpr ReasonCode kHttpBadLength{"http.badLength", "the server sent an invalid Content-Length \"{value}\""};
inline constexpr ReasonCode kHttpTwoLengths{"http.twoLengths", "the server sent two different Content-Length headers"};
inline constexpr ReasonCode kHttpBadEncoding{"http.badEncoding",
                                             "the server sent the body in an unsupported encoding \"{value}\""};
inline constexpr ReasonCode kHttpBadTransferEncoding{
    "http.badTransferEncoding", "the server sent the body in an unsupported transfer encoding \"{value}\""};
inline constexpr ReasonCode kHttpBrokenChunks{"http.brokenChunks", "the server sent a broken chunked body: {detail}"};
// The chunk reasons have a three-part code under http.chunk and no placeholders; each names one
// point where chunked framing can break.
inline constexpr ReasonCode kChunkSizeTooLarge{"http.chunk.sizeTooLarge", "chunk size too large"};
inline constexpr ReasonCode kChunkSizeMissing{"http.chunk.sizeMissing", "chunk size missing"};
inline constexpr ReasonCode kChunkSizeNotHex{"http.chunk.sizeNotHex", "chunk size is not hexadecimal"};
inline constexpr ReasonCode kChunkSizeLineTooLong{"http.chunk.sizeLineTooLong", "chunk size line too long"};
inline constexpr ReasonCode kChunkNoLfAfterSize{"http.chunk.noLfAfterSize", "CR without LF after the chunk size"};
inline constexpr ReasonCode kChunkDataTooLong{"http.chunk.dataTooLong", "chunk data longer than its size"};
inline constexpr ReasonCode kChunkNoLfAfterData{"http.chunk.noLfAfterData", "CR without LF after chunk data"};
inline constexpr ReasonCode kChunkTrailerTooLong{"http.chunk.trailerTooLong", "trailer section too long"};
inline constexpr ReasonCode kChunkNoLfAfterTrailer{"http.chunk.noLfAfterTrailer",
                                                   "CR without LF at the end of the trailer section"};
// There are two out-of-memory reasons for decoding: kDecodeNoMemory while setting it up and
// kDecodeOutOfMemory while decoding. kDecodeFailed takes {detail}, and kDecodeBadData has no
// placeholder.
inline constexpr ReasonCode kDecodeNoMemory{"http.decodeNoMemory", "cannot set up decoding: out of memory"};
inline constexpr ReasonCode kDecodeFailed{"http.decodeFailed", "the compressed body does not decode: {detail}"};
inline constexpr ReasonCode kDecodeBadData{"http.decodeBadData", "bad data"};
inline constexpr ReasonCode kDecodeOutOfMemory{"http.decodeOutOfMemory", "cannot decode the body: out of memory"};
inline constexpr ReasonCode kDecodedCannotBeStored{"http.decodedCannotBeStored", "the decoded body cannot be stored"};
// The net codes cover name lookup; kNameLookupFailedForNow marks a lookup that may work later,
// apart from kNameUnknown and the general kNameLookupFailed with its {detail}.
inline constexpr ReasonCode kNameUnknown{"net.nameUnknown", "the name is not known"};
inline constexpr ReasonCode kNameLookupFailedForNow{"net.lookupFailedForNow",
                                                    "the name cannot be looked up for now (no network?)"};
inline constexpr ReasonCode kNameLookupFailed{"net.lookupFailed", "the name lookup failed: {detail}"};
inline constexpr ReasonCode kNameHasNoAddress{"net.noAddress", "the name has no address"};
inline constexpr ReasonCode kLookupCannotStart{"net.lookupCannotStart", "cannot start the name lookup: {error}"};
// The template is {error} alone, so the message is exactly the text given for it.
inline constexpr ReasonCode kNetworkError{"net.error", "{error}"};
// Among the download codes, kDownloadBadUrl, kDownloadBadAgent, kDownloadOutputNotOpened,
// kDownloadCannotStoreFile and kDownloadCannotStoreWhy take {why}; kDownloadNoOutput and
// kDownloadCannotStore say the same without it.
inline constexpr ReasonCode kDownloadNoUrl{"download.noUrl", "no address was given"};
inline constexpr ReasonCode kDownloadUrlTooShort{"download.urlTooShort", "the address is too short"};
inline constexpr ReasonCode kDownloadBadUrl{"download.badUrl", "the address cannot be used: {why}"};
inline constexpr ReasonCode kDownloadBadAgent{"download.badAgent", "the user agent cannot be used: {why}"};
inline constexpr ReasonCode kDownloadNoOutput{"download.noOutput", "the output cannot be opened"};
inline constexpr ReasonCode kDownloadOutputNotOpened{"download.outputNotOpened", "the output cannot be opened: {why}"};
inline constexpr ReasonCode kDownloadCannotStoreFile{"download.cannotStoreFile",
                                                     "cannot store the downloaded file: {why}"};
// {size} here is the byte limit set for the download, not the size of the file.
inline constexpr ReasonCode kDownloadTooLarge{"download.tooLarge",
                                              "the file is larger than the {size} bytes this download may take"};
inline constexpr ReasonCode kDownloadCannotStore{"download.cannotStore", "cannot store the downloaded data"};
inline constexpr ReasonCode kDownloadCannotStoreWhy{"download.cannotStoreWhy",
                                                    "cannot store the downloaded data: {why}"};
inline constexpr ReasonCode kDownloadOutOfOrder{"download.outOfOrder", "the compressed body did not arrive in order"};
inline constexpr ReasonCode kDownloadStopped{"download.stopped", "the download was stopped before it was complete"};
inline constexpr ReasonCode kDownloadCannotEmpty{"download.cannotEmpty", "cannot empty the output"};
// Both wrap an earlier reason as {why} and add a {count}: of restarts in kDownloadGaveUp, and of
// tries in kDownloadGaveUpTries.
inline constexpr ReasonCode kDownloadGaveUp{"download.gaveUp", "{why} (gave up after {count} restarts)"};
inline constexpr ReasonCode kDownloadGaveUpTries{"download.gaveUpTries", "{why} (gave up after {count} tries)"};
inline constexpr ReasonCode kDownloadRangesBroken{"download.rangesBroken",
                                                  "the server does not answer range requests properly"};
inline constexpr ReasonCode kDownloadFileChanged{"download.fileChanged",
                                                 "the file changed on the server during the download"};
inline constexpr ReasonCode kDownloadCannotResume{"download.cannotResume",
                                                  "the transfer broke off and the server cannot resume it"};
// {ms} is the span in milliseconds during which no data arrived.
inline constexpr ReasonCode kDownloadStalled{"download.stalled", "no data arrived for {ms} ms"};
inline constexpr ReasonCode kDownloadCompressedCutShort{"download.compressedCutShort",
                                                        "the compressed file from the server ends before its end"};

// kOutOfMemory stands alone in the memory group, outside the earlier headings.
inline constexpr ReasonCode kOutOfMemory{"memory.out", "out of memory"};

}  // namespace reasons
