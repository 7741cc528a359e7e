/*
 * Reads an audio file in blocks resampled to target_sr. All blocks are returned at once as a
 * Python list, each block converted to an array by as_array. A failure from the library is
 * forwarded by convert_result.
 */
#include "core/audio/stream.h"

#include "bindings/core/audio/audio.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* stream_with_resample(Args& args) {
  std::string path;
  uint64_t block_length, frame_length, hop_length;
  uint32_t target_sr;
  bool mono;
  if (!args.get(path, block_length, frame_length, hop_length, target_sr, mono)) {
    return nullptr;
  }
  return convert_result(
      kivolt::stream_with_resample(path, block_length, frame_length,
                                   hop_length, target_sr, mono),
      [](const std::vector<std::vector<float>>& blocks) {
        return to_list(blocks, as_array);
      });
}

}  // namespace kivolt::py::wrappers
