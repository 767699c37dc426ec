#include "setup/uComdlg.h"

#include "rtl/ComCodes.h"
#include "rtl/Font.h"
#include "rtl/IntegerText.h"
#include "rtl/PathText.h"
#include "serial/uComPort.h"
#include "ui/DrawnLayout.h"
#include "ui/OnScreen.h"
#include "ui_uComdlg.h"

#include <QComboBox>
#include <QShowEvent>

#include <cstdint>
#include <stdexcept>
#include <string>

Tcomdlg::Tcomdlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tcomdlg>()) {
    SubstituteDesignFaces();
    ui_->setupUi(this);
    // Not resizable, but as large as the controls need.
    LayOutAsDrawn(*this);
    // Fixed size: a title and the close box, nothing to resize or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

Tcomdlg::~Tcomdlg() = default;

// Centred by the dialog itself, then kept whole on the screen.
void Tcomdlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        KeepOnScreen(*this);
}

namespace {

int32_t integerIn(const QComboBox& box) {
    return StrToInt(box.currentText().toStdString());
}

// An editable box keeps its last index while the user types another text,
// so the text decides which entry is chosen: none when it names none.
uint8_t chosenEntry(const QComboBox& box) {
    return static_cast<uint8_t>(box.findText(box.currentText(), Qt::MatchFixedString));
}

void selectEntry(QComboBox& box, uint8_t ordinal) {
    box.setCurrentIndex(ordinal < box.count() ? ordinal : -1);
}

// The entry that names the value becomes the current one, so that the list
// opens on it; a value the list lacks stands in the box with none chosen.
void showNumber(QComboBox& box, int32_t value) {
    const QString text = QString::number(value);
    box.setCurrentIndex(box.findText(text));
    box.setCurrentText(text);
}

void showDevicePaths(QComboBox& ports, const rtl::TPortDevices& devices) {
    for (int i = 0; i < ports.count(); ++i) {
        const std::string path = devices.DevicePath(ports.itemText(i).toStdString());
        ports.setItemData(i, rtl::pathToText(path), Qt::ToolTipRole);
    }
}

void fill(Ui::Tcomdlg& form, const tPortSettings& settings, const rtl::TPortDevices& devices) {
    showDevicePaths(*form.comportCombo, devices);
    selectEntry(*form.comportCombo, settings.Comport);
    showNumber(*form.baudcombo, settings.Baudrate);
    showNumber(*form.StopBitsBox, settings.StopBits);
    showNumber(*form.DataBitsBox, settings.Databits);
    selectEntry(*form.ParityBox, settings.Parity);
}

// In the order of the form, so that a text that is no number ends the
// reading there and what came before it stays taken.
void readChoice(Ui::Tcomdlg& form, tPortSettings& settings) {
    settings.Comport = static_cast<tPort>(chosenEntry(*form.comportCombo));
    settings.Baudrate = integerIn(*form.baudcombo);
    settings.StopBits = integerIn(*form.StopBitsBox);
    settings.Databits = integerIn(*form.DataBitsBox);
    settings.Parity = static_cast<tParity>(chosenEntry(*form.ParityBox));
}

}  // namespace

bool ExecuteComDialog(tPortSettings& settings, const rtl::TPortDevices& devices) {
    Tcomdlg dialog;
    Ui::Tcomdlg& form = dialog.form();
    try {
        fill(form, settings, devices);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        readChoice(form, settings);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
