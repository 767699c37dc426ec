/*
 * Converts file names between bytes and text through Qt's locale-based name encoding.
 */
#include "rtl/PathText.h"

#include <QFile>

namespace rtl {

QString pathToText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string textToPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

}  // namespace rtl
