#include "core/audio/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kivolt {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in `buffer`.
  const char* text = strerror_r(error_number, buffer, sizeof(buffer));
  return std::string(text) + " (os error " + std::to_string(error_number) +
         ")";
}

Result<InputFile> open_input_file(const std::string& path) {
  InputFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return KivoltError::audio_file(path + ": " + os_error_text(errno));
  // Opening a directory succeeds; reading it would fail later and less
  // clearly.
  struct stat st;
  if (fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
    return KivoltError::audio_file(path + ": " + os_error_text(EISDIR));
  }
  return file;
}

}  // namespace kivolt
