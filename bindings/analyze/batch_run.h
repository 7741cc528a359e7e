// How the batch wrappers run a batch: outside the interpreter lock with a
// progress callback, so that the analyses of several Python threads run at
// once and the callback reports each file.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstddef>
#include <functional>

#include "bindings/error/raise.h"
#include "bindings/frame/lock_released.h"

namespace kivolt::py {

// Calls progress(done, total) from a worker thread; whatever it raises is
// dropped, so a faulty callback cannot stop the batch.
void report_progress(PyObject* progress, size_t done, size_t total);

// Whether a batch run without a progress callback releases the lock.
enum class Silent { kHoldsLock, kReleasesLock };

// entries(batch(on_done)), where `batch` analyses `total` files and calls
// on_done after each; `progress` is None or a callable progress(done,
// total), run outside the lock. TypeError when it is neither.
template <typename Batch, typename Entries>
PyObject* run_batch(size_t total, PyObject* progress, Silent silent,
                    const Batch& batch, const Entries& entries) {
  std::function<void()> on_done = [] {};
  const bool reports = progress != Py_None;
  if (reports && !PyCallable_Check(progress)) {
    return raise_type_error(
        "progress must be callable: progress(done: int, total: int) -> None");
  }
  std::atomic<size_t> done{0};
  if (reports) on_done = [&] { report_progress(progress, ++done, total); };
  if (!reports && silent == Silent::kHoldsLock) return entries(batch(on_done));
  const auto outcomes = [&] {
    LockReleased unlocked;
    return batch(on_done);
  }();
  return entries(outcomes);
}

}  // namespace kivolt::py
