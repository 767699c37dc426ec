// Whole files as bytes, for tests.
#pragma once

#include "tests/support/Printers.h"

#include <QByteArrayView>
#include <QString>

#include <string>

namespace testing_support {

// The file's bytes, or "<missing>" when it cannot be read.
std::string readFile(const QString& path);
std::string readFile(const std::string& path);

// Creates or replaces the file; a failure fails the test.
void writeFile(const QString& path, QByteArrayView bytes);
void writeFile(const std::string& path, QByteArrayView bytes);

}  // namespace testing_support
