/*
 * Measures a file's EBU R128 loudness with the interpreter lock released, then turns the
 * measurement into a Python dict. measure_file pairs the lock-free measurement with loudness_dict
 * through convert_result, which turns a failed measurement into a Python error. loudness_dict is
 * also used by the batch wrapper to build its measurement dicts.
 */
#include "bindings/r128/file_loudness.h"

#include <string>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/lock_released.h"
#include "bindings/frame/py_ref.h"
#include "bindings/frame/results.h"
#include "perceptual/r128/file_loudness.h"

namespace kivolt::py::wrappers {
namespace {

// Integrated loudness can be absent, and an absent value becomes None rather than a number.
PyObject* optional_float(const std::optional<double>& value) {
  if (value) return to_python(*value);
  Py_RETURN_NONE;
}

Result<FileLoudness> measure_without_lock(const std::string& path,
                                          uint32_t mono_sr) {
  // Decoding and metering touch no Python object.
  LockReleased released;
  // The Result is built before `released` goes out of scope, so the whole decode and metering run
  // without the lock.
  return measure_file_loudness(path, mono_sr);
}

}  // namespace

PyObject* loudness_dict(const FileLoudness& loudness) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  const R128Values& r128 = loudness.r128;
  // The || chain stops at the first key that cannot be set, and the null return lets PyRef drop
  // the partly filled dict. Keys are inserted in this order, which is the dict's key order.
  if (!set_new_item(dict.get(), "integrated_lufs",
                    optional_float(r128.integrated_lufs)) ||
      !set_new_item(dict.get(), "loudness_range_lu",
                    to_python(r128.loudness_range_lu)) ||
      !set_new_item(dict.get(), "true_peak", to_python(r128.true_peak)) ||
      !set_new_item(dict.get(), "sample_peak", to_python(r128.sample_peak)) ||
      !set_new_item(dict.get(), "sample_rate",
                    to_python(loudness.sample_rate)) ||
      !set_new_item(dict.get(), "channels",
                    to_python(static_cast<uint64_t>(loudness.channels))) ||
      !set_new_item(dict.get(), "mono", new_array(loudness.mono))) {
    return nullptr;
  }
  // release hands the dict's reference to the caller, so PyRef does not drop it.
  return dict.release();
}

PyObject* measure_file(std::string_view path, uint32_t mono_sr) {
  // The view is copied into a std::string because the measurement takes a string path.
  return convert_result(measure_without_lock(std::string(path), mono_sr),
                        loudness_dict);
}

}  // namespace kivolt::py::wrappers
