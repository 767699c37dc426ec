/*
 * Keeps the unattended mark as a dynamic property on the application object; without an
 * application, setting it does nothing and reading it gives false.
 */
#include "ui/Unattended.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

constexpr char kProperty[] = "marbelinUnattended";

}  // namespace

void SetUnattended(bool unattended) {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty(kProperty, unattended);
}

bool IsUnattended() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && application->property(kProperty).toBool();
}
