#include "calls/MemoFrm.h"

#include "calls/CallsFileDialog.h"
#include "calls/FindRow.h"
#include "calls/XMemo.h"
#include "logger/CallsCommand.h"
#include "logger/LoggerCore.h"
#include "platform/Files.h"
#include "rtl/Font.h"
#include "rtl/PathText.h"
#include "ui/AppIcon.h"
#include "ui/HelpViewer.h"
#include "ui/Messages.h"
#include "ui_MemoFrm.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {

constexpr QPoint kDesignPosition(200, 104);
constexpr int kHelpTopic = 1000;
constexpr char16_t kReturn = 13;

// The calls window as drawn (MemoFrm.ui): panels 41, 21 and 41 high, an
// 8-pixel margin in them, buttons 25 high with 7 between them, edits 23.
constexpr int kPanelHeight = 41;
constexpr int kInputPanelHeight = 21;
constexpr int kPanelMargin = 8;
constexpr int kButtonGap = 7;
constexpr int kButtonHeight = 25;
constexpr int kCloseButtonWidth = 91;
constexpr int kEditHeight = 23;

QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// A font drawn `pixels` high at 96 dpi, given in points so that a desktop
// with more dots per inch shows it larger, as it does every other font.
QFont designFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

// Whether the list is loaded from the calls file: only when it exists, and
// never from a FIFO, whose bytes belong to the program that reads it.
bool shownFromFile(const std::string& path) {
    return platform::pathExists(path) && !platform::isFifo(path);
}

// The desktop theme's picture where it has one, ours otherwise.
QIcon picture(const QString& themeName, const QString& fallback) {
    return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/icons/") + fallback));
}

}  // namespace

TMemoForm::TMemoForm(TLoggerCore& core) : core_(core), ui_(std::make_unique<Ui::TMemoForm>()) {
    ui_->setupUi(this);
    TopPanel = ui_->TopPanel;
    CallsFileBtn = ui_->CallsFileBtn;
    CallsFileEdit = ui_->CallsFileEdit;
    CallsMemo = ui_->CallsMemo;
    InputPanel = ui_->InputPanel;
    InputEdit = ui_->InputEdit;
    BottomPanel = ui_->BottomPanel;
    CloseBtn = ui_->CloseBtn;
    CopyBtn = ui_->CopyBtn;
    SaveAsBtn = ui_->SaveAsBtn;

    setAttribute(Qt::WA_DeleteOnClose);
    move(kDesignPosition);
    setFont(designFont(QStringLiteral("Times New Roman"), 13));
    CallsMemo->setFont(pixelFont(QStringLiteral("Courier New"), 13));
    // Commands longer than a command may be are refused with a message
    // (RecordCommand); the line must not cut them short silently before.
    InputEdit->setMaxLength(std::numeric_limits<int>::max());
    QPalette faces = palette();
    faces.setColor(QPalette::Window, faces.color(QPalette::Button));
    setPalette(faces);

    setPictures();
    bindHandlers();
    fitPanels();
}

TMemoForm::~TMemoForm() {
    FormDestroy();
}

void TMemoForm::setPictures() {
    registerResources();
    CallsFileBtn->setIcon(picture(QStringLiteral("document-open"), QStringLiteral("calls-open.png")));
    CopyBtn->setIcon(picture(QStringLiteral("edit-copy"), QStringLiteral("calls-copy.png")));
    SaveAsBtn->setIcon(picture(QStringLiteral("document-save-as"), QStringLiteral("calls-save-as.png")));
    CloseBtn->setIcon(picture(QStringLiteral("application-exit"), QStringLiteral("calls-close.png")));
}

QFileDialog& TMemoForm::openDialog() {
    if (OpenDialog == nullptr)
        OpenDialog = CallsFileDialog(this, QStringLiteral("OpenDialog"), QStringLiteral("Andere Anruferdatei angeben"),
                                     QFileDialog::AcceptOpen);
    return *OpenDialog;
}

QFileDialog& TMemoForm::saveDialog() {
    if (SaveDialog == nullptr)
        SaveDialog = CallsFileDialog(this, QStringLiteral("SaveDialog"), QStringLiteral("Anruferdatei sichern unter"),
                                     QFileDialog::AcceptSave);
    return *SaveDialog;
}

void TMemoForm::bindHandlers() {
    connect(CallsFileBtn, &QToolButton::clicked, this, guarded([this] { CallsFileBtnClick(); }));
    connect(CopyBtn, &QToolButton::clicked, this, guarded([this] { CopyBtnClick(); }));
    connect(SaveAsBtn, &QToolButton::clicked, this, guarded([this] { SaveAsBtnClick(); }));
    connect(CloseBtn, &QPushButton::clicked, this, guarded([this] { CloseBtnClick(); }));
    for (QObject* watched : {static_cast<QObject*>(TopPanel), static_cast<QObject*>(BottomPanel),
                             static_cast<QObject*>(InputPanel), static_cast<QObject*>(InputEdit)})
        watched->installEventFilter(this);
    bindFindKeys();
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, guarded([] { ShowHelpTopic(ProgramHelpFile(), kHelpTopic); }));
}

bool TMemoForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == TopPanel)
            TopPanelResize();
        else if (watched == BottomPanel)
            BottomPanelResize();
        else if (watched == InputPanel)
            InputPanelResize();
    } else if (event->type() == QEvent::KeyPress && watched == InputEdit) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn || !key->text().isEmpty()) {
            bool used = true;  // a Return whose command failed is used up all the same
            guarded([&] { used = InputEditKeyPress(isReturn ? QChar(kReturn) : key->text().front()); })();
            return used;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMemoForm::bindFindKeys() {
    FindRow = new TFindRow(*CallsMemo, this);
    ui_->MemoLayout->insertWidget(ui_->MemoLayout->indexOf(CallsMemo) + 1, FindRow);
    const auto bind = [this](QKeySequence keys, auto handler) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, guarded(handler));
    };
    bind(QKeySequence::Find, [this] { FindRow->Open(); });
    bind(QKeySequence::FindNext, [this] {
        FindRow->show();
        FindRow->FindNext();
    });
    bind(QKeySequence::FindPrevious, [this] {
        FindRow->show();
        FindRow->FindPrevious();
    });
}

void TMemoForm::SetProgramMenu(QMenu* menu) {
    if (MenuBtn == nullptr) {
        MenuBtn = new QPushButton(QStringLiteral("&Menü"), BottomPanel);
        MenuBtn->setObjectName(QStringLiteral("MenuBtn"));
        MenuBtn->setAutoDefault(false);
        MenuBtn->setGeometry(CloseBtn->geometry());
        MenuBtn->show();
    }
    MenuBtn->setMenu(menu);
    fitPanels();
}

void TMemoForm::ApplyStoredPlacement() {
    const TSettings& stored = core_.Settings();
    if (stored.MemoFormLeft > 0)
        move(stored.MemoFormLeft, y());
    if (stored.MemoFormTop > 0)
        move(x(), stored.MemoFormTop);
    if (stored.MemoFormWidth > 0)
        resize(stored.MemoFormWidth, height());
    if (stored.MemoFormHeight > 0)
        resize(width(), stored.MemoFormHeight);
}

void TMemoForm::ApplyFont() {
    const TFont& font = core_.Settings().MemoFont;
    CallsMemo->setFont(toQFont(font));
    QPalette colours = CallsMemo->palette();
    colours.setColor(QPalette::Text, toQColor(font.Color(), colours));
    CallsMemo->setPalette(colours);
}

void TMemoForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;  // restored from the task bar, not opened
    // An error must not leave the window half shown: it is reported once
    // the window stands.
    try {
        FormShow();
    } catch (...) {
        QTimer::singleShot(0, this, [error = std::current_exception()] { ShowException(error); });
    }
}

void TMemoForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TMemoForm::FormShow() {
    const std::string& callsFileName = core_.Settings().CallsFileName;
    CallsFileEdit->setText(rtl::pathToText(callsFileName));
    if (shownFromFile(callsFileName))
        CallsMemo->Lines.LoadFromFile(callsFileName);
    CallsMemo->GotoLine(CallsMemo->GetLineCount());
    CallsMemo->setFocus();
    CloseBtn->setFocus();
}

void TMemoForm::FormClose() {
    TSettings& stored = core_.Settings();
    stored.MemoFormLeft = x();
    stored.MemoFormTop = y();
    stored.MemoFormWidth = width();
    stored.MemoFormHeight = height();
}

void TMemoForm::FormDestroy() {
    HideOwnerWindow();
}

void TMemoForm::AddLine(const std::string& line) {
    CallsMemo->Lines.Add(line);
}

void TMemoForm::CallsFileBtnClick() {
    QFileDialog& dialog = openDialog();
    dialog.selectFile(CallsFileEdit->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    CallsFileEdit->setText(dialog.selectedFiles().value(0));
    std::string& callsFileName = core_.Settings().CallsFileName;
    callsFileName = rtl::textToPath(CallsFileEdit->text());
    if (shownFromFile(callsFileName))
        CallsMemo->Lines.LoadFromFile(callsFileName);
}

void TMemoForm::CopyBtnClick() {
    QGuiApplication::clipboard()->setText(CallsMemo->Text());
}

void TMemoForm::SaveAsBtnClick() {
    QFileDialog& dialog = saveDialog();
    dialog.selectFile(CallsFileEdit->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    CallsMemo->Lines.SaveToFile(rtl::textToPath(dialog.selectedFiles().value(0)));
}

void TMemoForm::CloseBtnClick() {
    close();
}

void TMemoForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitPanels();
}

// The panels as drawn as long as the font and the style fit them; taller,
// with larger buttons, where they need more, so that no caption, picture
// or edit is cut. The buttons share one height, the picture buttons are
// square. The input line fills its panel.
void TMemoForm::fitPanels() {
    const std::initializer_list<QAbstractButton*> buttons = {CallsFileBtn, CopyBtn, SaveAsBtn, CloseBtn, MenuBtn};
    int buttonHeight = kButtonHeight;
    for (QAbstractButton* button : buttons)
        if (button != nullptr)
            buttonHeight = std::max({buttonHeight, button->sizeHint().height(), button->minimumSizeHint().height()});
    for (QToolButton* button : {CallsFileBtn, CopyBtn, SaveAsBtn})
        buttonHeight = std::max(buttonHeight, button->sizeHint().width());
    const int editHeight = std::max(kEditHeight, CallsFileEdit->sizeHint().height());
    const int rowHeight = std::max(buttonHeight, editHeight);

    const int topHeight = std::max(kPanelHeight, rowHeight + 2 * kPanelMargin);
    TopPanel->setFixedHeight(topHeight);
    CallsFileBtn->setGeometry(kPanelMargin, (topHeight - buttonHeight) / 2, buttonHeight, buttonHeight);
    CallsFileEdit->setGeometry(CallsFileBtn->geometry().right() + 1 + kButtonGap, (topHeight - editHeight) / 2,
                               CallsFileEdit->width(), editHeight);

    const int inputHeight = std::max(kInputPanelHeight, InputEdit->sizeHint().height());
    InputPanel->setFixedHeight(inputHeight);
    InputEdit->setGeometry(0, 0, InputEdit->width(), inputHeight);

    const int bottomHeight = std::max(kPanelHeight, buttonHeight + 2 * kPanelMargin);
    const int buttonTop = (bottomHeight - buttonHeight) / 2;
    BottomPanel->setFixedHeight(bottomHeight);
    CopyBtn->setGeometry(kPanelMargin, buttonTop, buttonHeight, buttonHeight);
    SaveAsBtn->setGeometry(CopyBtn->geometry().right() + 1 + kButtonGap, buttonTop, buttonHeight, buttonHeight);
    // Narrower than its buttons the bottom row would overlap.
    int rowWidth = SaveAsBtn->geometry().right() + 1 + kPanelMargin;
    for (QPushButton* button : {CloseBtn, MenuBtn}) {
        if (button == nullptr)
            continue;
        const int width = std::max(kCloseButtonWidth, button->sizeHint().width());
        button->setGeometry(button->x(), buttonTop, width, buttonHeight);
        rowWidth += width + kPanelMargin;
    }
    BottomPanel->setMinimumWidth(rowWidth);

    TopPanelResize();
    BottomPanelResize();
    InputPanelResize();
}

void TMemoForm::TopPanelResize() {
    CallsFileEdit->resize(TopPanel->width() - CallsFileEdit->x() - CallsFileBtn->x(), CallsFileEdit->height());
}

// The panel's own width: the layout may resize the bottom panel before the
// top one, whose width would then still be the old one.
void TMemoForm::BottomPanelResize() {
    CloseBtn->move(BottomPanel->width() - CloseBtn->width() - CopyBtn->x(), CloseBtn->y());
    if (MenuBtn != nullptr)
        MenuBtn->move(CloseBtn->x() - MenuBtn->width() - CopyBtn->x(), CloseBtn->y());
}

void TMemoForm::InputPanelResize() {
    InputEdit->resize(InputPanel->width(), InputEdit->height());
}

bool TMemoForm::InputEditKeyPress(QChar key) {
    if (key != QChar(kReturn))
        return false;
    const std::string command = listTextToBytes(InputEdit->text());
    RecordCommand(core_.CallsFile, command);
    CallsMemo->Lines.Add(command);
    core_.ComPort.SendString(command);
    CallsMemo->GotoLine(CallsMemo->GetLineCount());
    CallsMemo->setFocus();
    InputEdit->setFocus();
    InputEdit->selectAll();  // another Return sends the same again, typing replaces it
    return true;
}
