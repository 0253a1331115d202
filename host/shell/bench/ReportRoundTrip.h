#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The round trip of one worker report in this process, offscreen: a worker
// thread reports to a function of the page (bench/reports.htm) through the
// program's report channel and waits for its answer, as an extracting
// worker does for each entry. Each report alternates with its peer: the
// same worker asks the GUI thread to call the same page function with the
// same seven values through a bare runJavaScript of a script written for
// it, and waits for the answer, which is the least that Qt's page allows
// for a call with an answer from another thread.
//
// programFolder: a folder with "public.pin" and the UI packs (with
// reports.htm), as the program has beside it.
struct ReportTimes {
  std::vector<double> bridge;  // microseconds
  std::vector<double> bare;
  std::string error;           // set when the page did not answer
};
ReportTimes MeasureReportRoundTrips(const std::filesystem::path& programFolder, int count);
