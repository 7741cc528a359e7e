#include "bindings/frame/large_arrays.h"

#include <cstdlib>
#include <cstring>

#include "bindings/frame/py_ref.h"
#include "util/large_buffer.h"

namespace kivolt::py {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

void* allocate(void* /*context*/, size_t bytes) {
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

void release(void* /*context*/, void* data, size_t /*bytes*/) {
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
