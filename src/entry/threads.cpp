// The bands of one frame on a pool of threads. The call's pools of planes
// are one block, allocated before the threads start and released after they
// end: one mapping the system makes and takes back once, or one chunk the
// heap keeps for the next call, where a pool per worker would be fifteen,
// each taken back with an interruption of every core. Each worker lays out,
// and so first touches, its own pool on its own thread and takes the next
// band not yet handed out. The caller's thread is one of the workers:
// between its bands, and once none is left to take, it reports the bands to
// the progress function in order as soon as every band up to them has been
// written.
#include "rawdev/threads.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif
#if __has_include(<pthread.h>)
#include <pthread.h>
#endif

#include "common/driver.hpp"
#include "common/memory.hpp"
#include "entry/dispatch.hpp"
#include "entry/refused.hpp"

namespace rawdev {
namespace {

// A band needs a few hundred kilobytes of stack (two copies of the call's
// context and the stages' frames). The system's default stack is often
// 8 MiB, too large for the C library to keep a whole pool's stacks from one
// call to the next, and mapping and unmapping them again on every call takes
// longer than a band.
constexpr std::size_t worker_stack_bytes = std::size_t{2} << 20;

// A worker's thread, with a stack of worker_stack_bytes where the system
// lets it be chosen.
class worker_thread {
 public:
  // Starts run(argument) on a new thread; false when none can be started.
  bool start(void* (*run)(void*), void* argument) {
#if __has_include(<pthread.h>)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started =
        pthread_attr_setstacksize(&attributes, worker_stack_bytes) == 0 &&
        pthread_create(&thread_, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started;
#else
    try {
      thread_ = std::thread(run, argument);
    } catch (const std::exception&) {
      return false;
    }
    return true;
#endif
  }

  void join() {
#if __has_include(<pthread.h>)
    pthread_join(thread_, nullptr);
#else
    thread_.join();
#endif
  }

 private:
#if __has_include(<pthread.h>)
  pthread_t thread_{};
#else
  std::thread thread_;
#endif
};

struct frame_work;

struct worker {
  frame_work& work;
  void* pool_memory;  // the worker's part of the call's pool block
  int16_t** planes;   // its pool, once laid out
  int32_t band;       // the band in work, or -1
  worker_thread thread;
};

// The call's shared state; everything below mutex is guarded by it.
struct frame_work {
  const band_driver& driver;
  const void* context;
  const int16_t* raw;
  int32_t rows;
  int16_t* out;
  int32_t bands;
  worker* workers;
  int32_t worker_count;

  std::mutex mutex{};
  std::condition_variable band_finished{};
  int32_t next_band = 0;  // bands are handed out in order
  int32_t failed_band = std::numeric_limits<int32_t>::max();
  bool stop = false;

  // Every band below the result has been developed, or has failed: all were
  // handed out and none is still in work.
  int32_t finished_below() const {
    int32_t below = next_band;
    for (int32_t i = 0; i < worker_count; ++i)
      if (workers[i].band >= 0) below = std::min(below, workers[i].band);
    return below;
  }
};

// Lays out self's pool on self's thread.
void lay_out_own_pool(frame_work& work, worker& self) {
  self.planes = work.driver.lay_out_pool(work.context, self.pool_memory);
}

// Whether a band is left to take and nothing has stopped the call.
bool may_take_band(const frame_work& work) {
  return !work.stop && work.next_band < work.bands;
}

// Develops the next band with self's pool, the lock held on entry and on
// return. A band once taken is always finished, so a wait for it ends.
void develop_next_band(frame_work& work, worker& self,
                       std::unique_lock<std::mutex>& lock) {
  const int32_t band = work.next_band++;
  self.band = band;
  lock.unlock();
  const int developed =
      work.driver.develop_bands(work.raw, work.rows, work.context, self.planes,
                                band, band + 1, nullptr, nullptr, work.out);
  lock.lock();
  self.band = -1;
  if (developed == 0) {
    work.failed_band = std::min(work.failed_band, band);
    work.stop = true;
  }
}

// A started worker's thread: self is its worker.
void* run_worker(void* argument) {
  worker& self = *static_cast<worker*>(argument);
  frame_work& work = self.work;
  lay_out_own_pool(work, self);
  std::unique_lock lock(work.mutex);
  while (may_take_band(work)) {
    develop_next_band(work, self, lock);
    work.band_finished.notify_one();
  }
  return nullptr;
}

// On the caller's thread, the first worker: develops bands as the others
// do and reports the bands in order, as a single-threaded development
// would, until the last band, a failed band or a stop request.
int develop_and_report(frame_work& work, int32_t total_rows,
                       progress_fn progress, void* progress_context) {
  const int32_t height = work.driver.band_height;
  worker& self = work.workers[0];
  lay_out_own_pool(work, self);
  std::unique_lock lock(work.mutex);
  int result = 1;
  for (int32_t band = 0; band < work.bands && result == 1;) {
    if (may_take_band(work))
      develop_next_band(work, self, lock);
    else
      work.band_finished.wait(lock,
                              [&] { return work.finished_below() > band; });
    for (const int32_t below = work.finished_below();
         band < below && result == 1; ++band) {
      if (band == work.failed_band) {
        result = 0;
      } else if (progress != nullptr) {
        const int32_t done_rows = std::min(height * (band + 1), total_rows);
        lock.unlock();
        const int go_on = progress(done_rows, total_rows, progress_context);
        lock.lock();
        if (go_on == 0) result = 0;
      }
    }
  }
  work.stop = true;
  return result;
}

// Starts a thread per worker but the caller's, develops and reports the
// bands and joins the threads. A thread that cannot be started fails the
// call like memory that cannot be had; bands already taken by the others
// are finished first.
int run_workers(frame_work& work, int32_t total_rows, progress_fn progress,
                void* progress_context) {
  int32_t started = 1;
  while (started < work.worker_count &&
         work.workers[started].thread.start(run_worker, &work.workers[started]))
    ++started;
  int result = 0;
  if (started == work.worker_count) {
    result = develop_and_report(work, total_rows, progress, progress_context);
  } else {
    const std::lock_guard lock(work.mutex);
    work.stop = true;
  }
  for (int32_t i = 1; i < started; ++i) work.workers[i].thread.join();
  return result;
}

// The CPUs the calling thread may run on: its affinity mask, which taskset,
// cpusets and containers narrow, where the system has one; else the
// machine's count.
int32_t usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int32_t>(
      std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

namespace detail {

int develop_on_threads(int threads, const int16_t* raw, int rows, int columns,
                       const settings& values, const void* params,
                       progress_fn progress, void* progress_context,
                       int16_t* out, int sensor_type) {
  if (refused(raw, columns, params, out, sensor_type)) return 0;

  // The copy of the pipeline that sig_proc_ex would develop with.
  const band_driver& driver = dispatched_entry_points().driver(sensor_type);
  const int32_t total_rows = driver.output_rows(rows);
  const int32_t bands =
      total_rows > 0 ? (total_rows - 1) / driver.band_height + 1 : 0;
  const int32_t worker_count =
      std::min(threads > 0 ? threads : usable_cpus(), bands);
  if (worker_count <= 1)
    return driver.develop(raw, rows, columns, values, params, progress,
                          progress_context, out);

  void* context = driver.begin(columns, values, params);
  if (context == nullptr) return 0;
  driver.share_cache(context, worker_count);
  const std::size_t pool_bytes = driver.pool_bytes(context);
  auto* workers = static_cast<worker*>(
      allocate(sizeof(worker) * static_cast<std::size_t>(worker_count)));
  void* pools =
      workers == nullptr
          ? nullptr
          : allocate(pool_bytes * static_cast<std::size_t>(worker_count) +
                     pool_alignment);
  if (pools == nullptr) {
    release(workers);
    driver.end(context);
    return 0;
  }
  const auto first_pool =
      (reinterpret_cast<std::uintptr_t>(pools) + pool_alignment - 1) /
      pool_alignment * pool_alignment;
  frame_work work{driver, context, raw,     rows,
                  out,    bands,   workers, worker_count};
  for (int32_t i = 0; i < worker_count; ++i)
    new (&workers[i])
        worker{work,
               reinterpret_cast<void*>(
                   first_pool + pool_bytes * static_cast<std::size_t>(i)),
               nullptr,
               -1,
               {}};
  const int result = run_workers(work, total_rows, progress, progress_context);
  for (int32_t i = 0; i < worker_count; ++i) workers[i].~worker();
  release(pools);
  release(workers);
  driver.end(context);
  return result;
}

}  // namespace detail
}  // namespace rawdev
