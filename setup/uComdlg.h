// The port setup dialog: the form, and the run that fills it, shows it and
// hands back what the user chose.
#pragma once

#include "rtl/ComCodes.h"
#include "serial/uComPort.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QComboBox;
class QLabel;

namespace Ui {
class Tcomdlg;
}

// What the dialog says in a line under its fields.
struct TSetupNote {
    // Why the port is not open; empty while it is.
    QString reason;
    // Said as well once a value differs from the one the dialog opened
    // with: when the new values take effect.
    QString whenChanged;
};

class Tcomdlg : public QDialog {
    Q_OBJECT
public:
    explicit Tcomdlg(QWidget* parent = nullptr);
    ~Tcomdlg() override;

    Ui::Tcomdlg& form() { return *ui_; }
    // The line under the fields says `note`, against the values the boxes
    // hold now; with nothing to say it is hidden and takes no room.
    void ShowNote(const TSetupNote& note);
    // The ports' devices: a chosen port that stands for a network address
    // is named with it first in the note, and its line settings, which do
    // not apply to it, are greyed out.
    void ShowPortsOf(const rtl::TPortDevices& devices);
    const QLabel& Note() const { return *note_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layOutWithNote();
    void updateNote();
    QString portKindLine();
    std::array<QComboBox*, 5> boxes() const;
    QStringList boxTexts() const;

    std::unique_ptr<Ui::Tcomdlg> ui_;
    QLabel* note_ = nullptr;
    TSetupNote noteTexts_;
    QStringList openedWith_;
    rtl::TPortDevices devices_;
};

// The port's setup: shows the dialog with `settings` and, when the user
// confirms, reads the
// choice back into it field by field. True when every field was read; a
// text that is no number ends the reading there (false), with the fields
// before it taken over. Cancel changes nothing (false). `note` says under
// the fields why the port is not open and when changed values count.
bool Setup(tPortSettings& settings, const rtl::TPortDevices& devices, const TSetupNote& note = {});
