#include "setup/uComdlg.h"

#include "rtl/ComCodes.h"
#include "rtl/Font.h"
#include "rtl/IntegerText.h"
#include "rtl/PathText.h"
#include "serial/uComPort.h"
#include "ui/DrawnLayout.h"
#include "ui/Messages.h"
#include "ui/OnScreen.h"
#include "ui_uComdlg.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QShowEvent>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

Tcomdlg::Tcomdlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tcomdlg>()) {
    SubstituteDesignFaces();
    ui_->setupUi(this);
    layOutWithNote();
    for (QComboBox* box : boxes())
        connect(box, &QComboBox::currentTextChanged, this, guarded([this] { updateNote(); }));
    // Fixed size: a title and the close box, nothing to resize or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

Tcomdlg::~Tcomdlg() = default;

// The controls stand as drawn on a panel of the form's size; the note goes
// under it, across the dialog, wrapped at the width the panel gives it.
// Not resizable, but as large as the controls and the note need.
void Tcomdlg::layOutWithNote() {
    const QSize drawn = size();
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("DrawnPanel"));
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != panel && !control->isWindow())
            control->setParent(panel);  // same place: the panel starts where the form does
    LayOutAsDrawn(*panel, {.drawnSize = drawn});

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("NoteLabel"));
    note_->setTextFormat(Qt::PlainText);  // a device path or a program's name, never markup
    note_->setWordWrap(true);
    // The remedy may be a command or a path to copy. Clicked into, it has
    // the focus, and Enter and Escape still end the dialog.
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped at the panel's width, not at a width of its own.
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // As far from the edges as the buttons are from the right one.
    const QRect button = ui_->Button1->geometry();
    const int edge = drawn.width() - (button.x() + button.width());
    note_->setContentsMargins(edge, 0, edge, edge);
    note_->hide();

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(panel);
    whole->addWidget(note_);
    whole->setSizeConstraint(QLayout::SetFixedSize);
}

void Tcomdlg::ShowNote(const TSetupNote& note) {
    noteTexts_ = note;
    openedWith_ = boxTexts();
    updateNote();
}

std::array<QComboBox*, 5> Tcomdlg::boxes() const {
    return {ui_->comportCombo, ui_->baudcombo, ui_->StopBitsBox, ui_->DataBitsBox, ui_->ParityBox};
}

QStringList Tcomdlg::boxTexts() const {
    QStringList texts;
    for (const QComboBox* box : boxes())
        texts << box->currentText();
    return texts;
}

void Tcomdlg::ShowPortsOf(const rtl::TPortDevices& devices) {
    devices_ = devices;
    updateNote();
}

// A network port has no baud rate, stop bits, data bits or parity: their
// boxes are greyed out and the line says why, naming the address. The
// stored values stay in the boxes and in the settings, for the day the port
// is a serial one again.
QString Tcomdlg::portKindLine() {
    const std::string name = ui_->comportCombo->currentText().toStdString();
    const rtl::TPortTarget target = devices_.Target(name);
    const bool serial = target.kind == rtl::TPortTarget::Kind::Device;
    for (QWidget* field : {static_cast<QWidget*>(ui_->Label2), static_cast<QWidget*>(ui_->Label3),
                           static_cast<QWidget*>(ui_->Label4), static_cast<QWidget*>(ui_->Label5)})
        field->setEnabled(serial);
    for (QComboBox* box : {ui_->baudcombo, ui_->StopBitsBox, ui_->DataBitsBox, ui_->ParityBox})
        box->setEnabled(serial);
    const QString address = rtl::pathToText(devices_.DevicePath(name));
    QString port = QString::fromStdString(name);  // "COM3:" in the list, "COM3" in a sentence
    if (port.endsWith(u':'))
        port.chop(1);
    if (target.kind == rtl::TPortTarget::Kind::Network)
        return QStringLiteral(
                   "%1 ist die Netzwerkverbindung %2. Baudrate, Stoppbits, Datenbits und Parität gelten "
                   "dafür nicht und bleiben gespeichert, wie sie sind.")
            .arg(port, address);
    if (target.kind == rtl::TPortTarget::Kind::Malformed)
        return QStringLiteral("%1 steht für die ungültige Netzwerkadresse %2: %3.")
            .arg(port, address, QString::fromStdString(target.problem));
    return {};
}

void Tcomdlg::updateNote() {
    QStringList lines;
    if (const QString portKind = portKindLine(); !portKind.isEmpty())
        lines << portKind;
    if (!noteTexts_.reason.isEmpty())
        lines << noteTexts_.reason;
    if (!noteTexts_.whenChanged.isEmpty() && boxTexts() != openedWith_)
        lines << noteTexts_.whenChanged;
    const QString text = lines.join(u'\n');
    note_->setText(text);
    // A word longer than the panel is wide (a device path) widens the dialog.
    note_->setMinimumWidth(text.isEmpty() ? 0 : note_->minimumSizeHint().width());
    note_->setVisible(!text.isEmpty());
}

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
// reading there and what came before it stays taken. A network port keeps
// the stored line settings as they are.
void readChoice(Ui::Tcomdlg& form, tPortSettings& settings, const rtl::TPortDevices& devices) {
    settings.Comport = static_cast<tPort>(chosenEntry(*form.comportCombo));
    if (devices.Target(form.comportCombo->currentText().toStdString()).kind != rtl::TPortTarget::Kind::Device)
        return;
    settings.Baudrate = integerIn(*form.baudcombo);
    settings.StopBits = integerIn(*form.StopBitsBox);
    settings.Databits = integerIn(*form.DataBitsBox);
    settings.Parity = static_cast<tParity>(chosenEntry(*form.ParityBox));
}

}  // namespace

bool Setup(tPortSettings& settings, const rtl::TPortDevices& devices, const TSetupNote& note) {
    Tcomdlg dialog;
    Ui::Tcomdlg& form = dialog.form();
    try {
        fill(form, settings, devices);
        dialog.ShowPortsOf(devices);
        dialog.ShowNote(note);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        readChoice(form, settings, devices);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
