#include "calls/MemoFrm.h"

#include "calls/CallerTip.h"
#include "calls/CallsFileDialog.h"
#include "calls/FindRow.h"
#include "calls/XMemo.h"
#include "logger/LoggerCore.h"
#include "platform/Files.h"
#include "rtl/Cp1252.h"
#include "rtl/Font.h"
#include "rtl/PathText.h"
#include "ui/AppIcon.h"
#include "ui/DrawnLayout.h"
#include "ui/HelpViewer.h"
#include "ui/Messages.h"
#include "ui/OnScreen.h"
#include "ui/Program.h"
#include "ui_MemoFrm.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <limits>

namespace {

constexpr QPoint kDesignPosition(200, 104);
constexpr int kHelpTopic = 1000;
constexpr char16_t kReturn = 13;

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
    layOutPanels();
    bindHandlers();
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
        OpenDialog = CallsFileDialog(this, QStringLiteral("OpenDialog"), QStringLiteral("Andere Anrufdatei angeben"),
                                     QFileDialog::AcceptOpen);
    return *OpenDialog;
}

QFileDialog& TMemoForm::saveDialog() {
    if (SaveDialog == nullptr)
        SaveDialog = CallsFileDialog(this, QStringLiteral("SaveDialog"), QStringLiteral("Anrufdatei sichern unter"),
                                     QFileDialog::AcceptSave);
    return *SaveDialog;
}

void TMemoForm::bindHandlers() {
    connect(CallsFileBtn, &QToolButton::clicked, this, guarded([this] { CallsFileBtnClick(); }));
    connect(CopyBtn, &QToolButton::clicked, this, guarded([this] { CopyBtnClick(); }));
    connect(SaveAsBtn, &QToolButton::clicked, this, guarded([this] { SaveAsBtnClick(); }));
    connect(CloseBtn, &QPushButton::clicked, this, guarded([this] { CloseBtnClick(); }));
    InputEdit->installEventFilter(this);
    // The book in use when the pointer comes to rest: a changed file shows
    // at once.
    CallsMemo->LineTip = [this](QStringView line) { return CallerTip(*core_.PhoneBook(), line); };
    bindFindKeys();
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, guarded([] { ShowHelpTopic(ProgramHelpFile(), kHelpTopic); }));
}

bool TMemoForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == InputEdit) {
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
    FindRow->SetPhoneBook([this] { return core_.PhoneBook(); });
    connect(&core_, &TLoggerCore::phoneBookChanged, FindRow, guarded([this] { FindRow->PhoneBookChanged(); }));
    ui_->MemoLayout->insertWidget(ui_->MemoLayout->indexOf(CallsMemo) + 1, FindRow);
    // Tab goes through the row where it stands, between the list and the
    // command line.
    QWidget* before = CallsMemo;
    const std::initializer_list<QWidget*> row{FindRow->FindEdit, FindRow->PreviousBtn, FindRow->NextBtn, InputEdit};
    for (QWidget* next : row) {
        setTabOrder(before, next);
        before = next;
    }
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

// The panels as drawn while the font and the style fit them, taller where
// they need more, so that no caption, picture or edit is cut. The edits
// follow the window's width, the close button its right edge. The input
// line shows its own frame: it fills a panel without one.
void TMemoForm::layOutPanels() {
    MenuBtn = new QPushButton(QStringLiteral("&Menü"), BottomPanel);
    MenuBtn->setObjectName(QStringLiteral("MenuBtn"));
    MenuBtn->setAutoDefault(false);
    const QRect close = CloseBtn->geometry();
    MenuBtn->setGeometry(close.translated(-close.width() - CopyBtn->x(), 0));
    MenuBtn->hide();
    TopPanelResize();
    InputPanelResize();
    BottomPanelResize();
    InputEdit->setPlaceholderText(InputEdit->toolTip());
}

// The three panels' resize rules, kept by their layouts from here on: the
// file name edit follows the width up to the button's margin, the input line
// fills its panel, the close button (and the menu button) keep to the right
// edge.
void TMemoForm::TopPanelResize() {
    layOutPanel(TopPanel, {.stretching = {CallsFileEdit}});
}

void TMemoForm::InputPanelResize() {
    layOutPanel(InputPanel, {.stretching = {InputEdit}});
}

void TMemoForm::BottomPanelResize() {
    layOutPanel(BottomPanel, {.keptRight = {MenuBtn, CloseBtn}});
}

// The form gives each panel its height as its least one; the layout keeps
// that and takes more where the controls need it, so that the window's
// layout may not squeeze a panel below it.
void TMemoForm::layOutPanel(QFrame* panel, DrawnLayoutOptions options) {
    options.drawnSize = QSize(width(), panel->minimumHeight());
    panel->setMinimumHeight(0);
    LayOutAsDrawn(*panel, options);
}

void TMemoForm::SetProgramMenu(QMenu* menu) {
    MenuBtn->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, MenuBtn, guarded([this, menu] {
                if (MenuBtn->isDown())
                    menu->setActiveAction(menu->actions().value(0));
            }));
    MenuBtn->show();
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
    KeepOnScreen(*this);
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
    const std::string& callsFileName = core_.CallsFileName();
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
    core_.SetCallsFileName(rtl::textToPath(CallsFileEdit->text()));
    const std::string& callsFileName = core_.CallsFileName();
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

bool TMemoForm::InputEditKeyPress(QChar key) {
    if (key != QChar(kReturn))
        return false;
    const std::string command = rtl::listTextToBytes(InputEdit->text());
    core_.SendCommand(command);
    CallsMemo->Lines.Add(command);
    CallsMemo->GotoLine(CallsMemo->GetLineCount());
    CallsMemo->setFocus();
    InputEdit->setFocus();
    InputEdit->selectAll();  // another Return sends the same again, typing replaces it
    return true;
}
