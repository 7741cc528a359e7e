// The text of a failed file operation as the library reports it:
// "{system description} (os error {errno})".
#pragma once

#include <string>

namespace kivolt {

std::string os_error_text(int error_number);

}  // namespace kivolt
