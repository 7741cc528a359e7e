// libFuzzer target: the WAV reader on arbitrary bytes. The reader opens
// files by path, so each input is written to an anonymous in-memory file
// and read back through /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/audio/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("wav", 0);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  kivolt::Result<kivolt::WavHeader> header = kivolt::read_wav_header(path);
  kivolt::Result<kivolt::DecodedStream> stream = kivolt::read_wav(path);
  // Whatever the header claims, the samples come from the bytes present.
  if (stream.ok() && stream.value().samples.size() > size) std::abort();
  if (header.ok() != stream.ok() && stream.ok()) std::abort();
  close(fd);
  return 0;
}
