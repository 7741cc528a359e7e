#include "bindings/frame/large_arrays.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "bindings/frame/py_ref.h"
#include "util/large_buffer.h"

namespace kivolt::py {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Larger blocks go back to the system at once, so that the memory held for
// reuse stays bounded (a spectrogram of about twelve minutes at the
// defaults fits).
constexpr size_t kMostKeptBytes = size_t{256} << 20;

// The last two large blocks NumPy freed, kept for the next arrays that fit
// them without leaving more than half unused: a result made again and again
// (the spectrogram of one file after another, or piptrack's two matrices)
// then takes pages that are mapped already, where fresh ones would each be
// cleared by the kernel first (on 3 minutes of audio, a fifth of stft's
// time). The kept blocks' pages are lent back to the kernel (MADV_FREE),
// which takes them, and clears them for their next use, only when memory
// runs short.
class KeptBlocks {
 public:
  // A kept block of at least `bytes` and at most twice that, or null.
  void* take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Block& block : blocks_) {
      if (block.data != nullptr && bytes <= block.bytes &&
          bytes >= block.bytes / 2) {
        block.bytes = 0;
        return std::exchange(block.data, nullptr);
      }
    }
    return nullptr;
  }

  // Keeps the freed block of `bytes`, in place of the one kept longest
  // when two are kept.
  void keep(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_FREE)
    madvise(data, bytes / kHugePage * kHugePage, MADV_FREE);
#endif
    void* dropped = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (blocks_[1].data != nullptr) {
        dropped = blocks_[0].data;
        blocks_[0] = blocks_[1];
      }
      blocks_[1] = {data, bytes};
    }
    std::free(dropped);
  }

 private:
  struct Block {
    void* data = nullptr;
    size_t bytes = 0;
  };
  std::mutex mutex_;
  Block blocks_[2];  // the one kept longest first
};

KeptBlocks kept_blocks;

void* allocate(void* /*context*/, size_t bytes) {
  if (void* kept = kept_blocks.take(bytes)) return kept;
  void* data = nullptr;
  if (posix_memalign(&data, kHugePage, bytes == 0 ? 1 : bytes) != 0) {
    return nullptr;
  }
  advise_huge_pages(data, bytes);
  return data;
}

void* allocate_zeroed(void* context, size_t count, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  void* data = allocate(context, bytes);
  if (data != nullptr) std::memset(data, 0, bytes);
  return data;
}

// A resized array keeps only the alignment of malloc, which every caller of
// NumPy's memory has to accept.
void* reallocate(void* /*context*/, void* data, size_t bytes) {
  return std::realloc(data, bytes == 0 ? 1 : bytes);
}

// Only blocks on a huge page, and none larger than kMostKeptBytes, are
// kept, so that every array made with the handler starts on one.
void release(void* /*context*/, void* data, size_t bytes) {
  if (bytes >= kLargeArrayBytes && bytes <= kMostKeptBytes &&
      reinterpret_cast<uintptr_t>(data) % kHugePage == 0) {
    kept_blocks.keep(data, bytes);
    return;
  }
  std::free(data);
}

PyDataMem_Handler huge_page_handler = {
    "kivolt_huge_pages",
    1,
    {nullptr, allocate, allocate_zeroed, reallocate, release},
};

// The handler's capsule, made once and never released: arrays that were
// made with it refer to it for as long as they live.
PyObject* handler_capsule() {
  static PyObject* capsule =
      PyCapsule_New(&huge_page_handler, "mem_handler", nullptr);
  return capsule;
}

}  // namespace

PyObject* new_uninitialised_array(int ndim, npy_intp* dims, int type,
                                  size_t bytes) {
  if (bytes < kLargeArrayBytes) return PyArray_SimpleNew(ndim, dims, type);
  PyObject* capsule = handler_capsule();
  if (capsule == nullptr) {
    // NumPy's own memory serves as well, only slower to fill.
    PyErr_Clear();
    return PyArray_SimpleNew(ndim, dims, type);
  }
  PyRef previous(PyDataMem_SetHandler(capsule));
  if (!previous) return nullptr;
  PyObject* array = PyArray_SimpleNew(ndim, dims, type);
  PyRef restored(PyDataMem_SetHandler(previous.get()));
  if (!restored) {
    Py_XDECREF(array);
    return nullptr;
  }
  return array;
}

}  // namespace kivolt::py
