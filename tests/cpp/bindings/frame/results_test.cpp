// Result arrays: a large buffer handed over becomes the array's memory
// without a copy and lives exactly as long as the array (and its views); a
// small one is copied into an array that owns its memory.
#include "bindings/frame/results.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "bindings/frame/numpy.h"
#include "bindings/frame/py_ref.h"

namespace kivolt::py {
namespace {

// The cast is unchecked, so it is only applied to objects already known to be NumPy arrays.
PyArrayObject* as_ndarray(const PyRef& array) {
  return reinterpret_cast<PyArrayObject*>(array.get());
}

// A C-order, aligned, writable array of `type` and the given shape.
void expect_plain_array(const PyRef& array, int type,
                        std::vector<npy_intp> shape) {
  // An ASSERT failure inside this void helper returns from the helper only; the calling test keeps
  // running its own checks.
  ASSERT_TRUE(array);
  ASSERT_TRUE(PyArray_Check(array.get()));
  PyArrayObject* a = as_ndarray(array);
  EXPECT_EQ(PyArray_TYPE(a), type);
  // Comparing the dimensions as a vector makes a wrong rank fail as well as a wrong extent.
  EXPECT_EQ(std::vector<npy_intp>(PyArray_DIMS(a),
                                  PyArray_DIMS(a) + PyArray_NDIM(a)),
            shape);
  EXPECT_TRUE(PyArray_IS_C_CONTIGUOUS(a));
  EXPECT_TRUE(PyArray_ISALIGNED(a));
  EXPECT_TRUE(PyArray_ISWRITEABLE(a));
}

std::vector<float> ramp(size_t n) {
  std::vector<float> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = static_cast<float>(i) * 0.5f;
  return values;
}

TEST(ResultArrays, LargeVectorIsHandedOverWithoutACopy) {
  // 2^19 = 524288 floats, sized so that new_array takes the hand-over path checked below.
  std::vector<float> values = ramp(size_t{1} << 19);
  // The expected contents are copied first, because a vector's contents are unspecified after it
  // has been moved from.
  const std::vector<float> expected = values;
  // Moving a std::vector transfers its heap buffer, so the array's data pointer equals this one
  // only if nothing was copied.
  const float* buffer = values.data();
  const PyRef array(new_array(std::move(values)));
  expect_plain_array(array, NPY_FLOAT, {1 << 19});
  PyArrayObject* a = as_ndarray(array);
  EXPECT_EQ(PyArray_DATA(a), buffer);
  // The array's base is a capsule, the object that keeps the moved buffer alive for as long as the
  // array is.
  EXPECT_TRUE(PyCapsule_CheckExact(PyArray_BASE(a)));
  EXPECT_EQ(std::vector<float>(static_cast<float*>(PyArray_DATA(a)),
                               static_cast<float*>(PyArray_DATA(a)) +
                                   expected.size()),
            expected);
}

TEST(ResultArrays, LargeMatrixKeepsItsShapeAndBuffer) {
  Matrix<std::complex<float>> m =
      Matrix<std::complex<float>>::zeros(1025, 200);
  for (size_t i = 0; i < m.data.size(); ++i) {
    // Real part i and imaginary part -i make every element distinct, so a reordering or a partial
    // copy shows up.
    m.data[i] = {static_cast<float>(i), -static_cast<float>(i)};
  }
  const std::vector<std::complex<float>> expected = m.data;
  const std::complex<float>* buffer = m.data.data();
  const PyRef array(new_array(std::move(m)));
  expect_plain_array(array, NPY_CFLOAT, {1025, 200});
  EXPECT_EQ(PyArray_DATA(as_ndarray(array)), buffer);
  const auto* data =
      static_cast<std::complex<float>*>(PyArray_DATA(as_ndarray(array)));
  EXPECT_EQ(std::vector<std::complex<float>>(data, data + expected.size()),
            expected);
}

// 100 floats is small enough to take the copying path.
TEST(ResultArrays, SmallVectorIsCopiedIntoAnArrayThatOwnsIt) {
  std::vector<float> values = ramp(100);
  const float* buffer = values.data();
  const PyRef array(new_array(std::move(values)));
  expect_plain_array(array, NPY_FLOAT, {100});
  // A different pointer shows the data was copied, and OWNDATA shows that NumPy frees that copy
  // itself.
  EXPECT_NE(PyArray_DATA(as_ndarray(array)), buffer);
  EXPECT_TRUE(PyArray_CHKFLAGS(as_ndarray(array), NPY_ARRAY_OWNDATA));
  // ramp gives index i the value i * 0.5, so index 99 holds 49.5.
  EXPECT_EQ(static_cast<float*>(PyArray_DATA(as_ndarray(array)))[99], 49.5f);
}

TEST(ResultArrays, HandedOverBufferOutlivesTheArrayWhileAViewHoldsIt) {
  PyRef array(new_array(ramp(size_t{1} << 20)));
  ASSERT_TRUE(array);
  // Elements 1000 to 1009 as a view, which reaches the original buffer through its base and so
  // must keep it alive.
  PyRef view(PySequence_GetSlice(array.get(), 1000, 1010));
  ASSERT_TRUE(view);
  // Drops the only other reference to the array; from here on, only the view holds the buffer.
  array = PyRef();
  PyRef collected(PyImport_ImportModule("gc"));
  ASSERT_TRUE(collected);
  // Runs a full collection so that nothing pending in the cycle collector is still keeping the
  // buffer alive.
  PyRef ran(PyObject_CallMethod(collected.get(), "collect", nullptr));
  ASSERT_TRUE(ran);
  // Memory freed in between would likely be reused by these.
  for (int i = 0; i < 4; ++i) {
    // Blocks of the same size as the released buffer, filled with -1, which the view would show if
    // it had been freed and reused.
    std::vector<float> scratch(size_t{1} << 20, -1.0f);
    PyRef other(new_array(std::move(scratch)));
    ASSERT_TRUE(other);
  }
  const auto* data = static_cast<float*>(PyArray_DATA(as_ndarray(view)));
  for (int i = 0; i < 10; ++i) {
    // Index 1000 + i of the ramp holds (1000 + i) * 0.5; for example, 500.0 for the first element
    // of the view.
    EXPECT_EQ(data[i], static_cast<float>(1000 + i) * 0.5f);
  }
}

TEST(ResultArrays, MatrixWhoseShapeDoesNotFitItsDataIsAnInternalFault) {
  // A 3 x 4 shape needs 12 elements, but 2^20 are given, so new_array must refuse it.
  Matrix<float> m{3, 4, std::vector<float>(size_t{1} << 20)};
  const PyRef array(new_array(std::move(m)));
  // A refusal is a null result with a Python error set; clearing that error keeps it from leaking
  // into later tests.
  EXPECT_FALSE(array);
  EXPECT_TRUE(PyErr_Occurred());
  PyErr_Clear();
}

}  // namespace
}  // namespace kivolt::py
