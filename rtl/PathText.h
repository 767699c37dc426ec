// File names are the file system's bytes; widgets and Qt's file classes
// take them as text. These two convert without loss for any name the
// locale's encoding (UTF-8) can hold.
#pragma once

#include <QString>

#include <string>

namespace rtl {

QString pathToText(const std::string& path);
std::string textToPath(const QString& text);

}  // namespace rtl
