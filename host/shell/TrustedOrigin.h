#pragma once

#include <QString>
#include <QUrl>

// The origin of the program's own pages, client://zan_carvester: the only
// one whose pages reach the native functions, local files and archives.
inline bool IsTrustedOrigin(const QUrl& url) {
  return url.scheme().compare(QLatin1String("client"), Qt::CaseInsensitive) == 0 &&
         url.host().compare(QLatin1String("zan_carvester"), Qt::CaseInsensitive) == 0;
}
