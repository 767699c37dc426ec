#include "ui/AppIcon.h"

#include <gtest/gtest.h>

TEST(AppIcon, HasEverySizeFromTheResources) {
    const QIcon icon = applicationIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        EXPECT_EQ(icon.pixmap(size).size(), QSize(size, size)) << size;
    }
}
