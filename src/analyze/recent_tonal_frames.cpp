/*
 * Keeps one process-wide slot holding the identity of the last signal and its shared tonal frames,
 * guarded by a mutex. recent_tonal_frames digests the input and hands back the slot's frames when
 * the identity matches; otherwise it computes the frames and overwrites the slot. A failed
 * computation returns before the slot is touched.
 */
#include "analyze/recent_tonal_frames.h"

#include <mutex>

#include "util/content_digest.h"

namespace kivolt {
namespace {

struct SignalIdentity {
  size_t samples = 0;
  uint32_t sr = 0;
  uint64_t digest = 0;

  bool operator==(const SignalIdentity&) const = default;
};

struct RecentFrames {
  std::mutex mutex;
  SignalIdentity identity;
  std::shared_ptr<const TonalFrames> frames;
};

RecentFrames& recent() {
  static RecentFrames slot;
  return slot;
}

}  // namespace

Result<std::shared_ptr<const TonalFrames>> recent_tonal_frames(
    std::span<const float> y, uint32_t sr) {
  // The digest is taken before locking, so hashing a long signal never holds up other callers.
  const SignalIdentity identity{y.size(), sr, content_digest(y)};
  RecentFrames& slot = recent();
  {
    const std::lock_guard lock(slot.mutex);
    if (slot.frames && slot.identity == identity) return slot.frames;
  }
  // Computed outside the lock: two threads on different signals must not
  // wait for each other.
  KV_ASSIGN_OR_RETURN(TonalFrames computed, tonal_frames(y, sr));
  auto frames = std::make_shared<const TonalFrames>(std::move(computed));
  // When two threads compute different signals, the later writer fills the slot, but each caller
  // still returns the frames it computed itself.
  const std::lock_guard lock(slot.mutex);
  slot.identity = identity;
  slot.frames = frames;
  return frames;
}

}  // namespace kivolt
