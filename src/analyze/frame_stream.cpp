#include "analyze/frame_stream.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "analyze/amplitude_limit.h"
#include "analyze/engine_constants.h"

namespace kivolt {
namespace {

// Frames per batch: about 6 s at 22050 Hz, a window of half a megabyte.
constexpr size_t kBatchFrames = 256;
// Batches waiting or running at most. When the pool falls behind the
// decoder, the frames after them wait for finish() rather than holding
// more copies of the signal.
constexpr size_t kMaxPendingBatches = 4;
// Frames streamed at most (about 12 minutes at 22050 Hz, 24 MB of
// results): their results are held apart until the whole signal is known,
// so the frames of longer signals wait for finish(), which stores them
// straight into the curves.
constexpr size_t kMaxStreamedFrames = 32768;

}  // namespace

FrameStream::FrameStream(std::shared_ptr<const AnalysisCache> cache,
                         FrameContent content)
    : cache_(std::move(cache)), content_(content) {}

void FrameStream::observe(std::span<const float> prefix) {
  constexpr size_t kHalf = kAnalysisFft / 2;
  if (prefix.size() < kHalf) return;
  // Frame t reads the samples before 512 t + 1024.
  const size_t ready = std::min((prefix.size() - kHalf) / kAnalysisHop + 1,
                                kMaxStreamedFrames);
  while (next_frame_ + kBatchFrames <= ready &&
         pending_.load() < kMaxPendingBatches) {
    const size_t first = next_frame_;
    next_frame_ += kBatchFrames;
    const size_t window_start =
        first * kAnalysisHop >= kHalf ? first * kAnalysisHop - kHalf : 0;
    const size_t window_end = (first + kBatchFrames - 1) * kAnalysisHop + kHalf;
    // A copy, limited as the analysis limits the whole signal: the decoder
    // may move its buffer while the batch runs.
    std::vector<float> window(prefix.begin() + window_start,
                              prefix.begin() + window_end);
    for (float& v : window) v = limited_amplitude(v);
    std::vector<FrameResult>& results = batches_.emplace_back(kBatchFrames);
    ++pending_;
    tasks_.run([this, window = std::move(window), window_start, first,
                &results] {
      // Tasks must not throw: a batch that runs out of memory is left to
      // finish(), which analyses every frame itself then.
      try {
        analyze_frame_span(window, window_start, first, *cache_, content_,
                           results);
      } catch (const std::bad_alloc&) {
        failed_ = true;
      }
      --pending_;
    });
  }
}

FrameCurves FrameStream::finish(std::span<const float> y) {
  tasks_.wait();
  if (failed_) batches_.clear();
  return analyze_frames(y, *cache_, content_, batches_);
}

}  // namespace kivolt
