// How gtest shows the values tests compare, so that a failure prints text
// instead of an object's raw bytes. gtest finds these by the type's
// namespace where they are declared: tests/support/Files.h brings them to
// the tests that use it, other tests include this header.
#pragma once

#include <ostream>

class QString;

namespace platform {
struct NetworkReport;
}  // namespace platform

void PrintTo(const QString& text, std::ostream* out);

namespace platform {

void PrintTo(const NetworkReport& report, std::ostream* out);

}  // namespace platform
