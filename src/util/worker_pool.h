// The process-wide data-parallel worker pool: oneTBB's default arena, with one
// worker per available processor, serving every parallel loop of the library.
//
// Thread safety: every function may be called from any thread, including from
// inside a body already running on the pool (nested loops share the same
// workers and do not deadlock). The calling thread takes part in the work and
// returns once every index is done. Bodies run concurrently and must only
// write to state that belongs to their own indices. A C++ exception thrown by
// a body cancels the remaining work and is rethrown on the calling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// Processes the indices [begin, end) of one contiguous chunk.
using RangeBody = std::function<void(size_t begin, size_t end)>;

// Like RangeBody, and returns the failure of the first index (in increasing
// order) that failed, without processing the rest of its chunk.
using RangeStatusBody = std::function<Status(size_t begin, size_t end)>;

// Splits [0, n) into disjoint contiguous chunks and runs `body` on each, in
// parallel. n = 0 runs nothing.
void parallel_for(size_t n, const RangeBody& body);

// parallel_for for fallible bodies: returns the failure of the lowest failing
// index, so the reported failure does not depend on scheduling.
Status parallel_for_status(size_t n, const RangeStatusBody& body);

// Runs `work` on the calling thread with the parallel loops inside it spread
// over at most `threads` threads, the calling one included (0, or as many
// as the pool has or more: the whole pool). Callers that run several jobs side by side give each its share of
// the processors: a job's loops then stay on its own threads, instead of
// waking workers the other jobs keep busy, which then spin waiting for
// work while they could have run their own.
void run_on_threads(size_t threads, const std::function<void()>& work);

// Tasks that run on the pool while the thread that started them goes on
// with other work. wait() returns once every task has finished; the
// destructor waits too, so a group never outlives its tasks. A task must
// not throw.
class TaskGroup {
 public:
  TaskGroup();
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void run(std::function<void()> task);
  void wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Returns {fn(0), fn(1), ..., fn(n - 1)} in index order, computed in parallel.
// fn(i) -> T must be safe to call concurrently for distinct i.
template <class F>
auto parallel_map(size_t n, F&& fn)
    -> std::vector<std::invoke_result_t<F&, size_t>> {
  using T = std::invoke_result_t<F&, size_t>;
  // Optional slots let T be a type without a default value (e.g. a Result).
  std::vector<std::optional<T>> slots(n);
  parallel_for(n, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) slots[i].emplace(fn(i));
  });
  std::vector<T> results;
  results.reserve(n);
  for (std::optional<T>& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace kivolt
