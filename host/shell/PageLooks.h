#pragma once

#include <QColor>
#include <QString>

#include <optional>

// What the page tells the program of its looks (BridgePrelude.h): its
// language and its background colour.
struct PageLooks {
  // The lang attribute of the page's root element, as written ("zh-CN",
  // "en"); empty when the page names none.
  QString language;
  // The page's background colour; invalid when the page gave none that
  // covers anything (transparent, or not a colour).
  QColor background;
};

// The looks of a report's JSON ({"lang": ..., "background": ...}, the
// background as the browser writes a computed colour: "rgb(r, g, b)" or
// "rgba(r, g, b, a)"); nothing when the report is not such an object.
std::optional<PageLooks> ParsePageLooks(const QString& json);
