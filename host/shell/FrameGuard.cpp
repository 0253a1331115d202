/*
 * Blocks frame, object and embed loads of "client" URLs unless both the top page and the
 * requesting document are of the trusted origin. interceptRequest filters by resource type, and
 * MayLoadIntoFrame makes the decision.
 */
#include "host/shell/FrameGuard.h"

#include "common/debug/DebugOutput.h"
#include "host/shell/TrustedOrigin.h"

bool MayLoadIntoFrame(const QUrl& url, const QUrl& top, const QUrl& initiator) {
  // The scheme is compared without regard to case, so upper-case "CLIENT" URLs are guarded too;
  // every other scheme passes.
  if (url.scheme().compare(QLatin1String("client"), Qt::CaseInsensitive) != 0) return true;
  return IsTrustedOrigin(top) && IsTrustedOrigin(initiator);
}

void FrameGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  // Main-frame navigations, scripts, images and other subresources return at once and are never
  // blocked here.
  switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
      break;
    default:
      return;
  }
  if (MayLoadIntoFrame(info.requestUrl(), info.firstPartyUrl(), info.initiator())) return;
  DebugPrintW("[INFO]Refused to show {} in a frame of {}\n", info.requestUrl().toString().toStdU16String(),
              info.firstPartyUrl().toString().toStdU16String());
  info.block(true);
}
