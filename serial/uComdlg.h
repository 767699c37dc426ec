// The port setup dialog: the form only. tComPort::Setup fills it, shows it
// and reads it back.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Tcomdlg;
}

class Tcomdlg : public QDialog {
    Q_OBJECT
public:
    explicit Tcomdlg(QWidget* parent = nullptr);
    ~Tcomdlg() override;

    Ui::Tcomdlg& form() { return *ui_; }

private:
    std::unique_ptr<Ui::Tcomdlg> ui_;
};
