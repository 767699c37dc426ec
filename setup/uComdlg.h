// The port setup dialog: the form, and the run that fills it, shows it and
// hands back what the user chose.
#pragma once

#include "rtl/ComCodes.h"
#include "serial/uComPort.h"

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::Tcomdlg> ui_;
};

// Shows the dialog with `settings` and, when the user confirms, reads the
// choice back into it field by field. True when every field was read; a
// text that is no number ends the reading there (false), with the fields
// before it taken over. Cancel changes nothing (false).
bool ExecuteComDialog(tPortSettings& settings, const rtl::TPortDevices& devices);
