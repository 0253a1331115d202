#pragma once

#include <string>
#include <string_view>

class Vro;
struct VroSubFile;

// The lists that the page has built from its templates (ListTemplate.h), one
// expansion per item, nothing between them. Both run under the archive's
// lock held by the caller.

// One expansion per entry of the archive, in index order. Placeholders, in
// the order they are replaced: "$INDEX$" (the position, from 0),
// $FULLPATH(f)$, $NAME(f)$, $FILEEXT(f)$, "$SIZE$", "$OFFSET$", "$VERSION$"
// (empty for 0), "$MASK$", "$INDEXOFFSET$", $PARAM(f)$ (param) and
// "$NODESCOUNT$". Nothing is read from the archive's file unless the
// template holds "$NODESCOUNT$": then each entry's sprite container is
// parsed (once per entry) and entries that are none count 0 nodes. Where
// names repeat, the first entry of the name answers for each of them.
std::u16string FormatSubFilesList(const Vro& archive, std::u16string_view templateText, std::u16string_view param);

// One expansion per frame of the entry's sprite container (which the caller
// has loaded): the template's first line for frames, its second (empty when
// missing) for links; a carriage return before the line feed stays part of
// the first line. Placeholders, in the order they are replaced: "$INDEX$",
// "$ID$", "$COLORBIT$", "$COLORFMT$", "$WIDTH$", "$HEIGHT$",
// "$FRAMEWIDTH$", "$FRAMEHEIGHT$", "$COORDX$", "$COORDY$" (signed),
// "$DATASIZE$", "$DATAOFFSET$", "$LINKID$" (the type word: the linked
// frame, or the compression type), $PARAM(f)$, "$TEXINDEX$", "$TEXU$",
// "$TEXV$", "$TEXUW$", "$TEXVH$", "$V5U10$", "$TEXROTATED$".
std::u16string FormatImgNodesList(const VroSubFile& entry, std::u16string_view templateText,
                                  std::u16string_view param);
