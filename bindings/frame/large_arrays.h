// The memory of the large arrays the binder makes.
//
// NumPy places a large array 16 bytes into the pages it maps, so that its
// first and last huge pages are never whole and the rows of a matrix start
// anywhere in a cache line. Arrays of at least kLargeArrayBytes are made
// with a NumPy memory handler of the binder's own instead, which starts them
// on a huge page (asked for by madvise, as NumPy does): a matrix whose rows
// are whole cache lines long then has every row start on a line. The arrays
// still own their memory, which NumPy frees through the same handler; the
// handler keeps the last two large blocks freed for the next arrays that
// fit them (lent back to the kernel until then), so that a result made again
// and again does not have fresh pages cleared each time.
//
// Thread safety: call with the GIL held; the kept blocks are guarded by a
// lock of their own.
#pragma once

#include <cstddef>

#include "bindings/frame/numpy.h"

namespace kivolt::py {

inline constexpr size_t kLargeArrayBytes = size_t{4} << 20;

// PyArray_SimpleNew, with the binder's handler when the array takes at least
// kLargeArrayBytes (`bytes`); null with the exception set on failure.
PyObject* new_uninitialised_array(int ndim, npy_intp* dims, int type,
                                  size_t bytes);

}  // namespace kivolt::py
