#include "util/worker_pool.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <limits>
#include <mutex>

namespace kivolt {

void parallel_for(size_t n, const RangeBody& body) {
  if (n == 0) return;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n),
                    [&body](const tbb::blocked_range<size_t>& range) {
                      body(range.begin(), range.end());
                    });
}

Status parallel_for_status(size_t n, const RangeStatusBody& body) {
  // A chunk stops at its own first failure, so the failing chunk with the
  // lowest start holds the lowest failing index overall.
  std::mutex mutex;
  size_t first_begin = std::numeric_limits<size_t>::max();
  std::optional<Failure> first;
  parallel_for(n, [&](size_t begin, size_t end) {
    Status status = body(begin, end);
    if (status.ok()) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (begin < first_begin) {
      first_begin = begin;
      first = std::move(status).failure();
    }
  });
  if (first) return std::move(*first);
  return ok_status();
}

void run_on_threads(size_t threads, const std::function<void()>& work) {
  // As many threads as the pool has, or more, are the pool itself.
  const auto pool =
      static_cast<size_t>(tbb::this_task_arena::max_concurrency());
  if (threads == 0 || threads >= pool) return work();
  // One slot is the calling thread's; the arena's workers take the rest.
  tbb::task_arena arena(static_cast<int>(threads), 1);
  arena.execute(work);
}

struct TaskGroup::State {
  tbb::task_group group;
};

TaskGroup::TaskGroup() : state_(std::make_unique<State>()) {}

TaskGroup::~TaskGroup() { wait(); }

void TaskGroup::run(std::function<void()> task) {
  state_->group.run(std::move(task));
}

void TaskGroup::wait() { state_->group.wait(); }

}  // namespace kivolt
