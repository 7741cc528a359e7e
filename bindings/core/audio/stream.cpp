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
      [](const std::vector<std::vector<float>>& blocks) -> PyObject* {
        PyRef list(PyList_New(static_cast<Py_ssize_t>(blocks.size())));
        if (!list) return nullptr;
        for (size_t i = 0; i < blocks.size(); ++i) {
          PyObject* block = new_array(std::span<const float>(blocks[i]));
          if (block == nullptr) return nullptr;
          PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), block);
        }
        return list.release();
      });
}

}  // namespace kivolt::py::wrappers
