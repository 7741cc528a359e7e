/*
 * Runs piptrack as plan then fill. plan_piptrack, which may fail, fixes the bin and frame counts.
 * Two arrays of that shape are allocated, and fill_piptrack writes pitches and magnitudes directly
 * into their storage.
 */
#include "core/pitch/piptrack.h"

#include "bindings/core/pitch/piptrack.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* piptrack(std::span<const float> y, uint32_t sr, size_t n_fft,
                   std::optional<size_t> hop_length) {
  return convert_result(
      plan_piptrack(y, sr, n_fft, hop_length),
      [](const PiptrackPlan& plan) -> PyObject* {
        // Both matrices are written straight into the returned arrays.
        EmptyArray<float> pitches =
            new_empty_array<float>(plan.bins(), plan.n_frames());
        // An allocation failure returns nullptr before any fill work.
        if (!pitches.array) return nullptr;
        EmptyArray<float> magnitudes =
            new_empty_array<float>(plan.bins(), plan.n_frames());
        if (!magnitudes.array) return nullptr;
        Status filled = fill_piptrack(plan, pitches.data, magnitudes.data);
        // A fill failure is raised as a Python exception through raise_failure.
        if (!filled.ok()) return raise_failure(std::move(filled).failure());
        return PyTuple_Pack(2, pitches.array.get(), magnitudes.array.get());
      });
}

}  // namespace kivolt::py::wrappers
