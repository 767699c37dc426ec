// Answers modal windows as a user would: each one that appears gets the
// next step. Records what appeared: a message box by its text, any other
// window by its object name.
#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QWidget;

namespace testing_support {

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps);
    const std::vector<QString>& seen() const { return seen_; }

private:
    void answer();

    std::vector<Step> steps_;
    size_t next_ = 0;
    std::vector<QString> seen_;
    QTimer timer_;
};

void reject(QWidget* modal);
void accept(QWidget* modal);
// The OK button of a message box.
void okay(QWidget* modal);

}  // namespace testing_support
