// How a path's name chooses its reader: the extension of the last path
// component.
#pragma once

#include <string>
#include <string_view>

namespace kivolt {

// The text after the last "." of the last path component, or "" when the
// name has none (no dot, a leading dot only, "." or "..", or an extension
// that is not valid UTF-8).
std::string file_extension(std::string_view path);

}  // namespace kivolt
