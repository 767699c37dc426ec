#include "ui/AppIcon.h"

#include <array>

namespace {
constexpr std::array kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
}

// Q_INIT_RESOURCE must not stand inside a namespace.
void registerResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
}

// PNGs only: the SVG image plugin need not be installed.
QIcon applicationIcon() {
    registerResources();
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/Kalvorin-%1.png").arg(size), QSize(size, size));
    return icon;
}
