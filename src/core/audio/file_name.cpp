/*
 * Extracts the extension from the last path component after dropping trailing slashes.
 * "dir/a.MP3/" gives "MP3", while a name whose only dot leads, such as ".profile", gives nothing.
 */
#include "core/audio/file_name.h"

#include "util/utf8.h"

namespace kivolt {

std::string file_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = name.substr(dot + 1);
  return is_valid_utf8(ext) ? std::string(ext) : std::string();
}

}  // namespace kivolt
