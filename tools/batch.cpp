/*
 * Develops a list of inputs into one folder on a pool of threads. run_batch first refuses requests
 * whose pictures would collide or overwrite their own input, creates the folder and settles the
 * number of jobs; a Batch then starts one worker per job. The workers draw inputs from a shared
 * atomic counter until the list or an interrupt ends them. A failed frame is counted and printed
 * while the others carry on, and the counts decide the summary and exit status once the workers
 * are joined.
 */
#include "tools/batch.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <thread>

#include "fileio/cores.hpp"
#include "tools/progress.hpp"

namespace rawdev::tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// "PATH: reason", whether or not the reason already names the input.
std::string failure_line(const std::string& input, const std::string& reason) {
  if (reason.starts_with(input + ": ")) return "rawdev: " + reason;
  return "rawdev: " + input + ": " + reason;
}

class Batch {
 public:
  // Without a given thread count the cores are divided among the jobs, rounded down but at least
  // 1: 8 cores and 3 jobs give 2 threads per frame, 4 cores and 6 jobs give 1.
  Batch(const BatchRequest& request, int jobs)
      : request_(request),
        jobs_(jobs),
        threads_(request.threads_given ? request.threads
                                       : std::max(1, usable_cores() / jobs)),
        bar_(static_cast<int>(request.inputs.size()), jobs, !request.quiet) {
    set_stop_note([this] {
      return " after developing " + frames_done() +
             "; the pictures in progress were not written";
    });
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  // The stop note captures this, so it is cleared before the counters it reads are destroyed.
  ~Batch() { set_stop_note({}); }

  int run() {
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs_; ++w)
      workers.emplace_back([this, w] { work(w); });
    for (std::thread& t : workers) t.join();
    bar_.clear();
    // An interrupt outranks failures: the status is 130 even if some frames failed.
    if (interrupted()) {
      report_cancelled();
      return 130;
    }
    std::printf("developed %s in %.1f s\n", frames_done().c_str(),
                seconds_since(start));
    std::fflush(stdout);
    return failed_ > 0 ? 1 : 0;
  }

 private:
  void work(int worker) {
    for (;;) {
      // The atomic increment hands each index to one worker only. Every worker leaves on an index
      // past the end, so 3 inputs and 2 workers take the counter to 5 when nothing interrupts.
      const size_t i = next_++;
      if (i >= request_.inputs.size() || interrupted()) return;
      develop(worker, request_.inputs[i]);
      bar_.frame_over(worker);
    }
  }

  // Standard exceptions end here, because one escaping a thread would terminate the program. A
  // cancelled frame counts as neither written nor failed.
  void develop(int worker, const std::string& input) {
    try {
      const auto start = Clock::now();
      LoadedFrame frame = request_.load(input);
      frame.development.threads = threads_;
      const double reading = seconds_since(start);
      // Reading may have taken a while, so an interrupt is checked again before the output is set
      // up.
      if (interrupted()) return;
      const std::string output =
          (fs::path(request_.folder) /
           (fs::path(input).stem().string() + "." + request_.extension))
              .string();
      AtomicFile file(output);
      const FrameReport report = develop_into_file(
          frame.raw(), frame.rows, frame.columns, frame.development,
          request_.output, file, input, [&](int done, int total) {
            bar_.update(worker, done, total);
            return !interrupted();
          });
      ++written_;
      if (request_.verbose) {
        std::string lines =
            reading_line(input, frame.columns, frame.rows, reading) + "\n";
        if (!frame.colour.empty()) lines += "  " + frame.colour + "\n";
        if (!frame.warning.empty())
          lines += warning_line(input, frame.warning) + "\n";
        lines += developing_line(report) + "\n" + writing_line(output, report);
        bar_.print(lines);
      }
    } catch (const Cancelled&) {
    } catch (const std::bad_alloc&) {
      fail(input, "out of memory");
    } catch (const std::exception& e) {
      fail(input, e.what());
    }
  }

  std::string frames_done() const {
    return std::to_string(written_) + " of " +
           std::to_string(request_.inputs.size()) + " frames";
  }

  void fail(const std::string& input, const std::string& reason) {
    ++failed_;
    bar_.print(failure_line(input, reason));
  }

  // Held by reference: the request must outlive the Batch.
  const BatchRequest& request_;
  const int jobs_;
  const int threads_;
  BatchProgress bar_;
  std::atomic<size_t> next_ = 0;
  std::atomic<int> written_ = 0;
  std::atomic<int> failed_ = 0;
};

}  // namespace

int run_batch(const BatchRequest& request) {
  // Outputs are named by stem alone, so a/shot.dng and b/shot.tif collide, as does one path listed
  // twice.
  std::map<std::string, std::string> by_stem;
  for (const std::string& input : request.inputs) {
    const auto [seen, added] =
        by_stem.emplace(fs::path(input).stem().string(), input);
    if (!added) {
      std::fprintf(
          stderr,
          "rawdev: %s and %s would both be written as %s; give "
          "inputs of different names\n",
          seen->second.c_str(), input.c_str(),
          (fs::path(request.folder) / (seen->first + "." + request.extension))
              .string()
              .c_str());
      return 2;
    }
  }
  std::error_code ec;
  if (fs::exists(request.folder, ec) && !fs::is_directory(request.folder, ec))
    throw UsageError(request.folder +
                     ": the output is a file, not a folder; name a folder "
                     "for the pictures, or write one picture with 'rawdev "
                     "develop'");
  for (const auto& [stem, input] : by_stem) {
    const fs::path target =
        fs::path(request.folder) / (stem + "." + request.extension);
    // Compares the files themselves, not their spelling, so links are caught too. A target that
    // does not exist yet gives false with ec set, which create_directories below clears when it
    // succeeds.
    if (fs::equivalent(target, input, ec))
      throw UsageError(input + ": its picture " + target.string() +
                       " would be written over it; name another folder or "
                       "format");
  }
  fs::create_directories(request.folder, ec);
  if (ec)
    throw ToolError(request.folder + ": cannot create folder: " + ec.message());
  const int inputs = static_cast<int>(request.inputs.size());
  const int jobs =
      std::min(request.jobs > 0 ? request.jobs : usable_cores(), inputs);
  return Batch(request, jobs).run();
}

}  // namespace rawdev::tool
