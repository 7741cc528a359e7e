/*
 * Runs time-signature detection on a metrogram and returns its label and confidence as a Python
 * tuple.
 */
#include "rhythm/time_signature.h"

#include "bindings/frame/py_ref.h"
#include "bindings/frame/results.h"
#include "bindings/rhythm/time_signature.h"

namespace kivolt::py::wrappers {

PyObject* detect_time_signature(MatrixView<float> metrogram) {
  const TimeSignature signature = kivolt::detect_time_signature(metrogram);
  PyRef label(to_python(std::string_view(signature.label)));
  // Each conversion is checked before packing; PyTuple_Pack takes its own references, and the
  // PyRefs drop the local ones on every return.
  if (!label) return nullptr;
  PyRef confidence(to_python(signature.confidence));
  if (!confidence) return nullptr;
  return PyTuple_Pack(2, label.get(), confidence.get());
}

}  // namespace kivolt::py::wrappers
