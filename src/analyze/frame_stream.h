// The frame analysis run beside the decoder: as the decoded signal grows,
// batches of frames whose samples have all arrived go to the worker pool,
// so that analysing a file's frames overlaps decoding it instead of
// following it. The curves are those analyze_frames gives for the whole
// signal, value for value.
//
// Thread safety: observe() and finish() are called on the decoding thread;
// the batches run on the pool. The destructor waits for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

#include "analyze/analysis_cache.h"
#include "analyze/frame_analysis.h"
#include "util/worker_pool.h"

namespace kivolt {

class FrameStream {
 public:
  FrameStream(std::shared_ptr<const AnalysisCache> cache, FrameContent content);

  // The signal decoded so far, a prefix of the one finish() gets.
  void observe(std::span<const float> prefix);

  // analyze_frames(y, cache, content) of the whole signal y: the batches
  // analysed while it decoded and the frames after them.
  FrameCurves finish(std::span<const float> y);

 private:
  std::shared_ptr<const AnalysisCache> cache_;
  FrameContent content_;
  size_t next_frame_ = 0;  // the first frame no batch holds
  std::atomic<size_t> pending_{0};
  std::atomic<bool> failed_{false};  // a batch ran out of memory
  FrameBatches batches_;
  // Last, so that it is destroyed first and waits for the batches that
  // write into batches_.
  TaskGroup tasks_;
};

}  // namespace kivolt
