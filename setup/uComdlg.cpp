#include "setup/uComdlg.h"

#include "rtl/ComCodes.h"
#include "rtl/Font.h"
#include "rtl/IntegerText.h"
#include "rtl/PathText.h"
#include "serial/uComPort.h"
#include "ui_uComdlg.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The gap between two rectangles side by side or one above the other.
int gapBetween(int firstEnd, int secondStart) {
    return secondStart - firstEnd - 1;
}

// Keeps the form as drawn: the same margins and gaps, every control at
// least its drawn size. A control that its font or the style wants larger
// (a wider face, a style's taller combo boxes) grows and pushes the others
// along, and the dialog with them. Like every layout it acts when the
// dialog is shown; until then the controls stand where the form put them.
void keepDrawnArrangement(QDialog& dialog, Ui::Tcomdlg& form) {
    const std::array<std::pair<QLabel*, QComboBox*>, 5> rows = {{{form.Label1, form.comportCombo},
                                                                 {form.Label2, form.baudcombo},
                                                                 {form.Label3, form.StopBitsBox},
                                                                 {form.Label4, form.DataBitsBox},
                                                                 {form.Label5, form.ParityBox}}};
    const QRect label = form.Label1->geometry();
    const QRect firstBox = form.comportCombo->geometry();
    const QRect secondBox = form.baudcombo->geometry();
    const QRect lastBox = form.ParityBox->geometry();
    const QRect firstButton = form.Button1->geometry();
    const QRect secondButton = form.Button2->geometry();

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(gapBetween(label.right(), firstBox.left()));
    fields->setVerticalSpacing(gapBetween(firstBox.bottom(), secondBox.top()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        auto [caption, box] = rows[row];
        caption->setMinimumSize(caption->size());
        box->setMinimumSize(box->size());
        fields->addWidget(caption, row, 0, Qt::AlignVCenter);  // centred on its box, as drawn
        fields->addWidget(box, row, 1);
    }

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(gapBetween(firstButton.bottom(), secondButton.top()));
    for (QPushButton* button : {form.Button1, form.Button2}) {
        button->setMinimumSize(button->size());
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto* whole = new QHBoxLayout(&dialog);
    whole->setContentsMargins(label.left(), firstBox.top(), gapBetween(firstButton.right(), dialog.width()),
                              gapBetween(lastBox.bottom(), dialog.height()));
    whole->setSpacing(gapBetween(firstBox.right(), firstButton.left()));
    whole->addLayout(fields);
    whole->addLayout(buttons);
    // Not resizable, but as large as the controls need.
    whole->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

Tcomdlg::Tcomdlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tcomdlg>()) {
    SubstituteDesignFaces();
    ui_->setupUi(this);
    keepDrawnArrangement(*this, *ui_);
    // Fixed size: a title and the close box, nothing to resize or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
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

void showDevicePaths(QComboBox& ports, const rtl::TPortDevices& devices) {
    for (int i = 0; i < ports.count(); ++i) {
        const std::string path = devices.DevicePath(ports.itemText(i).toStdString());
        ports.setItemData(i, rtl::pathToText(path), Qt::ToolTipRole);
    }
}

void fill(Ui::Tcomdlg& form, const tPortSettings& settings, const rtl::TPortDevices& devices) {
    showDevicePaths(*form.comportCombo, devices);
    selectEntry(*form.comportCombo, settings.Comport);
    form.baudcombo->setCurrentText(QString::number(settings.Baudrate));
    form.StopBitsBox->setCurrentText(QString::number(settings.StopBits));
    form.DataBitsBox->setCurrentText(QString::number(settings.Databits));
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
