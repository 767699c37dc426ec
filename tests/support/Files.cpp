/*
 * Reads and writes whole files through QFile; std::string paths convert and forward to the QString
 * overloads, and write failures fail the test naming the path.
 */
#include "tests/support/Files.h"

#include <QFile>

#include <gtest/gtest.h>

namespace testing_support {

std::string readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

std::string readFile(const std::string& path) {
    return readFile(QString::fromStdString(path));
}

void writeFile(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    // ASSERT_* only returns from this function, so the caller keeps running after a failed write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), bytes.size()), bytes.size()) << path.toStdString();
}

void writeFile(const std::string& path, QByteArrayView bytes) {
    writeFile(QString::fromStdString(path), bytes);
}

}  // namespace testing_support
