// Opening an audio file for reading, with the error texts both readers
// report: "{path}: {system description} (os error {errno})".
//
// Thread safety: reentrant.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "error/kivolt_error.h"

namespace kivolt {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// "{system description} (os error {errno})".
std::string os_error_text(int error_number);

// `path` opened for binary reading. AudioFile "{path}: {reason}" when it
// cannot be opened or names a directory.
Result<InputFile> open_input_file(const std::string& path);

}  // namespace kivolt
