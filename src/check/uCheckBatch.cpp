/*
 * Checks a list of documents on several worker threads and writes their report entries in list
 * order. A reader thread pulls paths into a queue and numbers them. Workers take paths, check and
 * render them outside the lock, and store each entry under its number. The calling thread writes
 * an entry as soon as the next number is ready. All three share one mutex and one condition
 * variable, and the reader pauses while a full window of documents is taken but not yet written.
 */
#include "check/uCheckBatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velnor {

namespace {

ReportEntry CheckOne(DocumentChecker& checker, const TReportWriter& writer,
                     const std::string& path) {
  DocumentCheckResult result;
  try {
    result = checker.Check(path);
  } catch (const std::exception& e) {
    // Check reports its own faults; anything escaping it still ends as this file's verdict.
    result = DocumentCheckResult{};
    result.file = path;
    result.messages.push_back({0, e.what()});
  }
  // Rendering happens here, in the worker, so the writing thread only writes finished entries.
  return writer.Render(result);
}

}  // namespace

BatchSummary RunCheckBatch(const PathSource& next, DocumentChecker& checker, TReportWriter& writer,
                           unsigned jobs) {
  jobs = std::max(1u, jobs);
  // Example: 2 jobs give a window of 16 documents, and 8 jobs give 32.
  const size_t window = std::max<size_t>(16, 4 * size_t{jobs});
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<size_t, std::string>> todo;
  std::map<size_t, ReportEntry> done;
  size_t queued = 0;   // documents taken from the list
  size_t written = 0;  // entries written, in order
  bool listEnded = false;

  std::thread reader([&] {
    std::string path;
    for (;;) {
      bool more = false;
      try {
        more = next(path);
      } catch (const std::exception&) {
        // A list that cannot be read further ends the batch with what came so far.
      }
      std::unique_lock lock(mutex);
      if (!more) {
        listEnded = true;
        changed.notify_all();
        return;
      }
      // Blocks the reader while window documents are unwritten, which bounds both the queue and
      // the map of finished entries.
      changed.wait(lock, [&] { return queued - written < window; });
      todo.emplace_back(queued++, std::move(path));
      changed.notify_all();
    }
  });

  std::vector<std::thread> workers;
  for (unsigned i = 0; i < jobs; ++i)
    workers.emplace_back([&] {
      std::unique_lock lock(mutex);
      for (;;) {
        changed.wait(lock, [&] { return !todo.empty() || listEnded; });
        // An empty queue after the wait means the list has ended, so the worker quits.
        if (todo.empty()) return;
        auto [index, path] = std::move(todo.front());
        todo.pop_front();
        lock.unlock();
        ReportEntry entry = CheckOne(checker, writer, path);
        lock.lock();
        done.emplace(index, std::move(entry));
        changed.notify_all();
      }
    });

  BatchSummary summary;
  {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return done.count(written) || (listEnded && written == queued); });
      auto it = done.find(written);
      // No entry under the next number means the list ended and every queued document is written.
      if (it == done.end()) break;
      ReportEntry entry = std::move(it->second);
      done.erase(it);
      lock.unlock();
      // The entry is written outside the lock, so workers keep storing results meanwhile.
      writer.Write(entry);
      summary.anyFindings = summary.anyFindings || entry.findings;
      summary.anyRead = summary.anyRead || !entry.unreadable;
      lock.lock();
      ++written;
      changed.notify_all();
    }
    // Only written entries are counted; a list that fails to read ends the count early.
    summary.documents = written;
  }
  reader.join();
  for (auto& worker : workers) worker.join();
  return summary;
}

}  // namespace velnor
