// Reading one named section of an ELF file of this machine's kind.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string>

namespace platform {

// The section's bytes. ENOEXEC when the file is no ELF file of this
// machine's byte order or has no such section; EFBIG when the section is
// larger than `maxSize`.
Result<std::string> readElfSection(const std::string& fileName, const std::string& sectionName, uint64_t maxSize);

}  // namespace platform
