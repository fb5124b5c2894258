// A batch of documents checked on several threads, reported in input order.
#pragma once

#include <functional>
#include <string>

#include "check/uCheckReport.h"
#include "check/uDocumentCheck.h"

namespace velnor {

// Gives the next path to check; false at the end of the list.
using PathSource = std::function<bool(std::string& path)>;

struct BatchSummary {
  size_t documents = 0;
  bool anyFindings = false;
  bool anyRead = false;
};

// The list is read while documents are checked and only a bounded window of them is in
// flight, so the first entries are written while the list is still coming and memory stays
// flat however long it is. The report's bytes do not depend on the number of jobs.
BatchSummary RunCheckBatch(const PathSource& next, DocumentChecker& checker, TReportWriter& writer,
                           unsigned jobs);

}  // namespace velnor
