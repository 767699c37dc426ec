/*
 * Builds and runs the about dialog. The constructor sets up the designer form and wires the OK
 * button, scroller, timer and label event filters, then fills the texts in FormCreate.
 * ShowAboutBox then replaces the product name and mail address and appends one info page per
 * paragraph before exec. At show time FormShow sizes the scroller to the page count. Every 100 ms
 * the timer refreshes the memory and speed figures while the System page is current. Clicks on the
 * link, mail and settings labels reach their handlers through eventFilter and open in the
 * desktop's default handler.
 */
#include "about/aboutdlg.h"

#include "about/AboutLinks.h"
#include "about/Gauge.h"
#include "about/InfoAdd.h"
#include "about/Scroller.h"
#include "about/Stamps.h"
#include "about/SysComp.h"
#include "about/XVersion.h"
#include "rtl/Cp1252.h"
#include "rtl/Font.h"
#include "rtl/PathText.h"
#include "ui/AppIcon.h"
#include "ui/DrawnLayout.h"
#include "ui/Messages.h"
#include "ui/OnScreen.h"
#include "ui/Program.h"
#include "ui_aboutdlg.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Milliseconds between refreshes. A refresh on the System page blocks in Mhz for about half a
// second, so updates there come much less often than this.
constexpr int kTimerInterval = 100;
// The classic size of a program's main icon, before it is enlarged.
constexpr int kIconSize = 32;
// The object name of the designer page whose figures the timer updates. Pages from AddPage are
// named by number, so they never match.
const QString kSystemPage = QStringLiteral("System");
const char* const kHint = "hint";
const char* const kOpensHint = "opensHint";

// A label's hint carries an address; shown, it is the tooltip as well.
void setHint(QWidget* widget, const QString& hint, bool shown) {
    widget->setProperty(kHint, hint);
    if (shown)
        widget->setToolTip(hint);
}

QString hintOf(const QObject* object) {
    return object->property(kHint).toString();
}

// The shell's default action for the target; whether anything handles it
// is not reported.
void openInShell(const QUrl& target) {
    QDesktopServices::openUrl(target);
}

}  // namespace

QString LinkHint(const QString& caption) {
    const QString lower = caption.toLower();
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")))
        return caption;
    return QStringLiteral("http://") + caption;
}

QString MhzText(double mhz) {
    if (mhz < 0)
        return QString();
    // Rounds to five significant digits first. 2893.4567 becomes 2893.5 and shows as 2893.50, with
    // the locale's decimal sign. 123456.7 becomes 123460 and shows in exponent form as 1.2346E+05.
    const double rounded = QString::number(mhz, 'g', 5).toDouble();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (rounded >= 100000)
        return locale.toString(rounded, 'E', 4);
    return locale.toString(rounded, 'f', 2);
}

QString FreeMemText(uint64_t availPhysMemory, uint64_t availPageFile) {
    constexpr double kMegabyte = 1024.0 * 1024.0;
    // Megabytes of 1048576 bytes, RAM and swap added: 2 GiB of free RAM plus 512 MiB of free swap
    // give "2560.00 Mb", always with a point, since QString::number ignores the locale.
    const double megabytes =
        static_cast<double>(availPhysMemory) / kMegabyte + static_cast<double>(availPageFile) / kMegabyte;
    return QString::number(megabytes, 'f', 2) + QStringLiteral(" Mb");
}

TAboutBox::TAboutBox(const std::string& iniFileName, QWidget* parent)
    : QDialog(parent), iniFileName_(iniFileName), ui_(std::make_unique<Ui::TAboutBox>()) {
    SubstituteDesignFaces();
    ui_->setupUi(this);
    // Not resizable, but as large as its texts need.
    LayOutAsDrawn(*this, {.sizedToText = sizedToText()});
    ui_->LinkLabel->setText(QString::fromLatin1(kMakerWebSite));
    ui_->OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Pages change only through the scroller. Its clicked signal, from a mouse click or from
    // PageUp and PageDown, sets the notebook to its position.
    connect(ui_->Scroller, &TScroller::clicked, this, guarded([this] { ScrollerClick(); }));
    for (QLabel* label : {ui_->LinkLabel, ui_->MailLabel, ui_->IniLabel})
        label->installEventFilter(this);
    // The mail label does not get this flag. eventFilter handles the mail label on its own before
    // it checks the flag.
    ui_->LinkLabel->setProperty(kOpensHint, true);

    // The owner is the dialog, which is always a window. TSystem therefore also makes the dialog
    // accept dropped files and watches the application for drops while the dialog exists.
    SystemCheck = new TSystem(this);
    SystemCheck->setObjectName(QStringLiteral("SystemCheck"));
    SystemCheck->setHide(false);
    AboutTimer = new QTimer(this);
    AboutTimer->setObjectName(QStringLiteral("AboutTimer"));
    AboutTimer->setInterval(kTimerInterval);
    connect(AboutTimer, &QTimer::timeout, this, guarded([this] { AboutTimerTimer(); }));
    AboutTimer->start();

    FormCreate();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate() {
    ui_->ProductName->setText(ProgramTitle());
    drawEnlargedIcon();
    // Appends to the designer's version caption: the product version, a fixed text and the pointer
    // width in bits, for example 64 on a 64-bit build.
    ui_->Version->setText(ui_->Version->text() + u' ' + QString::fromStdString(GetOwnProductVersion()) +
                          QStringLiteral(" (6) %1-Bit").arg(QT_POINTER_SIZE * 8));
    ui_->LinkLabel->setCursor(Qt::PointingHandCursor);
    ui_->MailLabel->setCursor(Qt::PointingHandCursor);
    ui_->Copyright->setText(rtl::decodeCp1252(GetOwnStringFileInfo("", "LegalCopyright")));
    ui_->CommentLabel->setText(rtl::decodeCp1252(GetOwnStringFileInfo("", "Comments")));
    const QString iniFileName = rtl::pathToText(iniFileName_);
    // Shows only the part after the last slash. With no slash, lastIndexOf gives -1 and the whole
    // name stays. The full path goes into the hint and the tooltip.
    ui_->IniLabel->setText(iniFileName.mid(iniFileName.lastIndexOf(u'/') + 1));
    setHint(ui_->IniLabel, iniFileName, true);
}

std::vector<QWidget*> TAboutBox::sizedToText() const {
    return {ui_->Version,   ui_->LinkLabel,    ui_->MailLabel,  ui_->Label7,   ui_->Label8, ui_->Label1,  ui_->Label6,
            ui_->FreeLabel, ui_->FreeMemLabel, ui_->MhzLbLabel, ui_->MhzLabel, ui_->Label2, ui_->IniLabel};
}

// The application's icon on the form's colour, enlarged pixel by pixel.
void TAboutBox::drawEnlargedIcon() {
    const QColor formColor = palette().color(backgroundRole());
    QPixmap icon(kIconSize, kIconSize);
    icon.fill(formColor);
    {
        QPainter painter(&icon);
        painter.drawPixmap(0, 0, applicationIcon().pixmap(kIconSize, kIconSize));
    }
    // The icon's page fills the notebook, which may not have placed it yet.
    QPixmap enlarged(ui_->Notebook->contentsRect().size());
    enlarged.fill(formColor);
    {
        QPainter painter(&enlarged);
        painter.drawPixmap(enlarged.rect(), icon);
    }
    ui_->ProgramIcon->setPixmap(enlarged);
}

QWidget* TAboutBox::AddPage() {
    auto* page = new QWidget;
    page->setObjectName(QString::number(ui_->Notebook->count()));
    ui_->Notebook->addWidget(page);
    return page;
}

QLabel* TAboutBox::AddInfoPage(const QString& text) {
    QWidget* page = AddPage();
    auto* label = new QLabel(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    // A CR breaks the line, as in the paragraphs' own form.
    label->setText(QString(text).replace(u'\r', u'\n'));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString secondSiteHost = QString::fromLatin1(kSecondSiteHost);
    // Only a paragraph that names the second host gets a target. Its hint is set without a
    // tooltip, and a left-button release on the page opens that host.
    if (text.contains(secondSiteHost)) {
        setHint(label, QStringLiteral("http://") + secondSiteHost + u'/', false);
        label->setProperty(kOpensHint, true);
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
    }
    return label;
}

void TAboutBox::AddInfoPages(const QStringList& paragraphs) {
    for (const QString& paragraph : paragraphs)
        AddInfoPage(paragraph);
}

// Laid out by now, with the texts set after building it (ShowAboutBox's).
void TAboutBox::showEvent(QShowEvent* event) {
    // Non-spontaneous shows come from show() or exec(), not from the window system exposing the
    // dialog again. Only these shows redraw the icon and reset the pages.
    if (!event->spontaneous())
        drawEnlargedIcon();  // crisp at the size the notebook got
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    KeepOnScreen(*this);
    FormShow();
}

void TAboutBox::FormShow() {
    TScroller* scroller = ui_->Scroller;
    // With N pages the scroller runs from 0 to N-1. With one page, setMax(0) is ignored, and the
    // scroller is hidden instead.
    scroller->setMax(ui_->Notebook->count() - 1);
    if (ui_->Notebook->count() == 1)
        scroller->hide();
    else
        ui_->Notebook->setCurrentIndex(0);
    setHint(ui_->LinkLabel, LinkHint(ui_->LinkLabel->text()), true);
    ui_->OKButton->setFocus();
}

// The form sees every key before the focused control and swallows none.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key());
    if (!event->text().isEmpty())
        FormKeyPress(event->text().front());
    QDialog::keyPressEvent(event);
}

void TAboutBox::FormKeyDown(int key) {
    if (key == Qt::Key_PageDown)
        ui_->Scroller->setPosition(ui_->Scroller->Position() + 1);
    else if (key == Qt::Key_PageUp)
        ui_->Scroller->setPosition(ui_->Scroller->Position() - 1);
}

void TAboutBox::FormKeyPress(QChar key) {
    if (key == u'I' || key == u'i')
        ui_->TimeStamp->setVisible(!ui_->TimeStamp->isVisible());
}

void TAboutBox::ScrollerClick() {
    ui_->Notebook->setCurrentIndex(ui_->Scroller->Position());
}

void TAboutBox::AboutTimerTimer() {
    const QWidget* page = ui_->Notebook->currentWidget();
    // Nothing is measured unless the System page is current, so the half-second wait in Mhz
    // happens only there.
    if (page == nullptr || page->objectName() != kSystemPage)
        return;
    ui_->FreeMemLabel->setText(FreeMemText(SystemCheck->AvailPhysMemory(), SystemCheck->AvailPageFile()));
    ui_->LoadMemGauge->setProgress(SystemCheck->MemoryLoad());
    const double mhz = SystemCheck->Mhz();
    ui_->MhzLabel->setText(MhzText(mhz));
    ui_->MhzLbLabel->setVisible(mhz > 0);
}

void TAboutBox::LinkLabelClick(QLabel* sender) {
    openInShell(QUrl(hintOf(sender)));
}

void TAboutBox::MailLabelClick() {
    openInShell(QUrl(QStringLiteral("mailto:") + ui_->MailLabel->text() + QStringLiteral("?subject=") + ProgramTitle() +
                     QStringLiteral(": Version ") + QString::fromStdString(GetOwnProductVersion())));
}

void TAboutBox::IniLabelDblClick() {
    const QString path = hintOf(ui_->IniLabel);
    if (path.isEmpty())
        return;
    // A bare file name lies in the current folder.
    openInShell(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        // A release counts only with the left button and inside the label. A press released
        // outside the label does nothing.
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
            if (watched == ui_->MailLabel)
                MailLabelClick();
            else if (watched->property(kOpensHint).toBool())
                LinkLabelClick(label);
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ui_->IniLabel) {
        IniLabelDblClick();
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAboutBox(const std::string& iniFileName) {
    // Lives on the stack and runs modally: exec returns once the dialog closes, and the dialog is
    // destroyed when this function ends.
    TAboutBox aboutBox(iniFileName);
    Ui::TAboutBox& form = aboutBox.form();
    QFont productFont = form.ProductName->font();
    productFont.setPointSize(productFont.pointSize() - 3);
    form.ProductName->setFont(productFont);
    form.ProductName->setText(QStringLiteral("Marbelin"));
    form.MailLabel->setText(QString::fromLatin1(kProductMailAddress));
    // Pages are added before exec. FormShow, which runs at show time, therefore counts them in the
    // scroller's range.
    aboutBox.AddInfoPages(InfoAdds);
    aboutBox.exec();
}
