#include "serial/uComdlg.h"

#include "platform/IntegerText.h"
#include "platform/PathText.h"
#include "platform/SerialNames.h"
#include "serial/uComPort.h"
#include "ui_uComdlg.h"

#include <QComboBox>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

Tcomdlg::Tcomdlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tcomdlg>()) {
    ui_->setupUi(this);
    // Fixed size: a title and the close box, nothing to resize or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

Tcomdlg::~Tcomdlg() = default;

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

void showDevicePaths(QComboBox& ports) {
    for (int i = 0; i < ports.count(); ++i) {
        const std::string path = platform::serialDevicePath(ports.itemText(i).toStdString());
        ports.setItemData(i, platform::pathToText(path), Qt::ToolTipRole);
    }
}

void fill(Ui::Tcomdlg& form, const tComPort& port) {
    showDevicePaths(*form.comportCombo);
    selectEntry(*form.comportCombo, port.Comport());
    form.baudcombo->setCurrentText(QString::number(port.Baudrate()));
    form.StopBitsBox->setCurrentText(QString::number(port.StopBits()));
    form.DataBitsBox->setCurrentText(QString::number(port.Databits()));
    selectEntry(*form.ParityBox, port.Parity());
}

}  // namespace

bool tComPort::Setup() {
    Tcomdlg dialog;
    Ui::Tcomdlg& form = dialog.form();
    try {
        fill(form, *this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Straight into the fields: an open device keeps its line settings
        // until the next Open.
        FComport = static_cast<tPort>(chosenEntry(*form.comportCombo));
        FBaudrate = integerIn(*form.baudcombo);
        FStopBits = integerIn(*form.StopBitsBox);
        FDatabits = integerIn(*form.DataBitsBox);
        FParity = static_cast<tParity>(chosenEntry(*form.ParityBox));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
