#include "tests/support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace testing_support {

ModalScript::ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(20);
}

void ModalScript::answer() {
    QWidget* modal = QApplication::activeModalWidget();
    // Marked rather than remembered by address: the next window may well be
    // built where the last one stood.
    static const char* const kAnswered = "answeredByModalScript";
    if (modal == nullptr || modal->property(kAnswered).toBool())
        return;
    modal->setProperty(kAnswered, true);
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        seen_.push_back(box->text());
    else
        seen_.push_back(modal->objectName().isEmpty() ? modal->metaObject()->className() : modal->objectName());
    // Outside the timer's slot: a step may open the next modal window, and
    // the timer does not fire again while its slot runs.
    Step step = next_ < steps_.size() ? steps_[next_++] : [](QWidget* unexpected) {
        unexpected->close();  // an unexpected window must not hang the test
    };
    QTimer::singleShot(0, modal, [step, modal] { step(modal); });
}

void reject(QWidget* modal) {
    static_cast<QDialog*>(modal)->reject();
}
void accept(QWidget* modal) {
    static_cast<QDialog*>(modal)->accept();
}
void okay(QWidget* modal) {
    static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
}

}  // namespace testing_support
