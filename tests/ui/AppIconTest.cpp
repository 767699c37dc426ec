#include "ui/AppIcon.h"

#include <gtest/gtest.h>

TEST(AppIcon, HasEverySizeFromTheResources) {
    const QIcon icon = applicationIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        // At a pixel ratio of one: on a scaled screen the default ratio
        // would make the pixmap larger than the size asked for.
        EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size)) << size;
    }
}
