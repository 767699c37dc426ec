/*
 * Converts between std::string paths and QString text using QFile's local file-name encoding.
 */
#include "platform/PathText.h"

#include <QFile>

namespace platform {

QString pathToText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string textToPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

}  // namespace platform
