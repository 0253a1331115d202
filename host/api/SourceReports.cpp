/*
 * Wraps ReportChannel::Report so the records of one operation name their sources by path instead
 * of by position.
 */
#include "host/api/SourceReports.h"

#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "host/script/ReportChannel.h"

VroCallback NamingSourcesCallback(ReportChannel& channel, std::u16string operation,
                                  std::vector<std::u16string> sources) {
  // The channel is captured by reference, while the operation and sources are moved into the
  // callback, which owns them from then on.
  return [&channel, operation = std::move(operation), sources = std::move(sources)](VRO_CALLBACK_PARAM& record) {
    if (CompareNoCaseW(record.operation, operation) == 0 && IsNumericString(record.target)) {
      const uint32_t k = WStringToInt(record.target);
      // With three sources, target "0" becomes sources[0], and "3" becomes "N/A".
      record.target = k < sources.size() ? sources[k] : std::u16string(u"N/A");
    }
    channel.Report(record);
  };
}
