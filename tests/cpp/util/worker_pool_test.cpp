/*
 * Tests the worker pool's loop helpers: parallel_map returns results in index order, parallel_for
 * hands out [begin, end) chunks that together cover every index once, parallel_for_status reduces
 * chunk failures to one Status, and run_on_threads sets how many threads the loops inside it use.
 * The cases cover empty ranges, loops nested inside worker tasks, exceptions thrown in a worker,
 * and result types such as Result<int>.
 */
#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kivolt {
namespace {

TEST(WorkerPool, MapKeepsInputOrder) {
  std::vector<size_t> squares =
      parallel_map(10000, [](size_t i) { return i * i; });
  ASSERT_EQ(squares.size(), 10000u);
  for (size_t i = 0; i < squares.size(); ++i) ASSERT_EQ(squares[i], i * i);
}

TEST(WorkerPool, ForVisitsEveryIndexOnce) {
  constexpr size_t kCount = 50000;
  // Atomic counters, since chunks on different threads increment them concurrently; a count of 2
  // would mean two chunks overlapped.
  std::vector<std::atomic<int>> visits(kCount);
  parallel_for(kCount, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) visits[i].fetch_add(1);
  });
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(visits[i].load(), 1) << i;
}

TEST(WorkerPool, EmptyRangeRunsNothing) {
  bool called = false;
  parallel_for(0, [&](size_t, size_t) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(parallel_map(0, [](size_t i) { return i; }).empty());
}

TEST(WorkerPool, NestedLoopsFromWorkersComplete) {
  // Every outer task waits on an inner loop over the same pool.
  std::vector<size_t> sums = parallel_map(64, [](size_t outer) {
    std::vector<size_t> inner =
        parallel_map(1000, [outer](size_t i) { return outer + i; });
    size_t sum = 0;
    for (size_t v : inner) sum += v;
    return sum;
  });
  for (size_t outer = 0; outer < sums.size(); ++outer) {
    // Each inner sum is 1000 * outer plus 0 + 1 + ... + 999 = 999 * 1000 / 2; for outer = 2 that
    // is 2000 + 499500 = 501500.
    EXPECT_EQ(sums[outer], 1000 * outer + 999 * 1000 / 2);
  }
}

TEST(WorkerPool, ExceptionFromWorkerReachesCaller) {
  // The throw happens on whichever thread holds the chunk containing 77777; the test needs it to
  // come out of parallel_for on the calling thread.
  EXPECT_THROW(parallel_for(100000,
                            [](size_t begin, size_t end) {
                              for (size_t i = begin; i < end; ++i) {
                                if (i == 77777) throw std::runtime_error("x");
                              }
                            }),
               std::runtime_error);
}

TEST(WorkerPool, MapHoldsResultsWithoutDefaultValue) {
  // Indices 3, 13, 23 and so on return an error and the others their own index, and each slot must
  // keep its own outcome.
  std::vector<Result<int>> results = parallel_map(100, [](size_t i) {
    if (i % 10 == 3) return Result<int>(KivoltError::no_pitch_detected());
    return Result<int>(static_cast<int>(i));
  });
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].ok(), i % 10 != 3);
    if (results[i].ok()) {
      EXPECT_EQ(results[i].value(), static_cast<int>(i));
    }
  }
}

// Runs a body that fails at the given indices and stops its chunk there.
Status fail_at(size_t n, const std::vector<size_t>& failing) {
  return parallel_for_status(n, [&](size_t begin, size_t end) -> Status {
    for (size_t i = begin; i < end; ++i) {
      for (size_t f : failing) {
        // Returning ends the chunk at its first failing index and names that index in the message.
        if (i == f) return KivoltError::fft(std::to_string(i));
      }
    }
    return ok_status();
  });
}

TEST(WorkerPool, StatusReportsLowestFailingIndex) {
  struct Case {
    std::vector<size_t> failing;
    const char* message;
  };
  // Failures listed in any order, including index 0 and the last index, must resolve to the
  // smallest one; the 20 repeats vary how chunks are scheduled, so an outcome that depended on
  // which chunk finished first would show.
  const Case kCases[] = {
      {{}, nullptr},
      {{42}, "FFT error: 42"},
      {{9000, 300, 7000}, "FFT error: 300"},
      {{19999, 0}, "FFT error: 0"},
  };
  for (const Case& c : kCases) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      Status status = fail_at(20000, c.failing);
      if (c.message == nullptr) {
        ASSERT_TRUE(status.ok());
      } else {
        ASSERT_TRUE(status.is_error());
        ASSERT_EQ(status.error().message(), c.message);
      }
    }
  }
}

// One thread: every loop inside, nested ones and task groups included, runs
// on the calling thread and still visits every index.
TEST(WorkerPool, OneThreadKeepsTheLoopsOnTheCaller) {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  const auto note_thread = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  };
  std::vector<std::atomic<int>> visits(1000);
  run_on_threads(1, [&] {
    parallel_for(visits.size(), [&](size_t begin, size_t end) {
      note_thread();
      parallel_for(end - begin, [&](size_t b, size_t e) {
        note_thread();
        // The nested loop receives indices relative to the outer chunk, hence the offset by begin.
        for (size_t i = begin + b; i < begin + e; ++i) ++visits[i];
      });
    });
    TaskGroup group;
    group.run(note_thread);
  });
  // Only the test's own thread was noted, for the outer loop, the inner loops and the task group
  // alike.
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  for (const std::atomic<int>& v : visits) EXPECT_EQ(v.load(), 1);
}

TEST(WorkerPool, MoreThreadsThanThePoolHasRunOnThePool) {
  // Thread counts above what the pool has, up to SIZE_MAX, must still run every index exactly
  // once.
  for (size_t threads : {size_t{2}, size_t{1} << 20, SIZE_MAX}) {
    std::vector<std::atomic<int>> visits(1000);
    run_on_threads(threads, [&] {
      parallel_for(visits.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) ++visits[i];
      });
    });
    for (const std::atomic<int>& v : visits) EXPECT_EQ(v.load(), 1);
  }
}

}  // namespace
}  // namespace kivolt
