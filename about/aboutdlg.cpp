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
#include "ui/Messages.h"
#include "ui_aboutdlg.h"

#include <QAbstractButton>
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

#include <algorithm>

namespace {

constexpr int kTimerInterval = 100;
// The classic size of a program's main icon, before it is enlarged.
constexpr int kIconSize = 32;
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

// The form grows in steps of this much, up to the largest scale; beyond
// it a text is cut rather than the box filling the screen.
constexpr double kScaleStep = 1.0 / 16;
constexpr double kLargestScale = 4.0;

QRect scaled(const QRect& rect, double factor) {
    return QRect(qRound(rect.x() * factor), qRound(rect.y() * factor), qRound(rect.width() * factor),
                 qRound(rect.height() * factor));
}

bool showsText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

// What a text needs at the width it has: a wrapped one its longest word
// and its lines, any other its one line.
QSize textNeed(const QWidget* widget, int width) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label != nullptr && label->wordWrap())
        return {label->minimumSizeHint().width(), label->heightForWidth(width)};
    return widget->sizeHint();
}

Qt::Alignment textAlignment(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->alignment();
    return Qt::AlignCenter;
}

// `place` grown to `need`, away from the side its text keeps to.
QRect grownTo(QRect place, QSize need, Qt::Alignment alignment) {
    const int wider = std::max(0, need.width() - place.width());
    const int taller = std::max(0, need.height() - place.height());
    if (alignment & Qt::AlignRight)
        place.adjust(-wider, 0, 0, 0);
    else if (alignment & Qt::AlignHCenter)
        place.adjust(-wider / 2, 0, wider - wider / 2, 0);
    else
        place.adjust(0, 0, wider, 0);
    if (alignment & Qt::AlignBottom)
        place.adjust(0, -taller, 0, 0);
    else if (alignment & Qt::AlignVCenter)
        place.adjust(0, -taller / 2, 0, taller - taller / 2);
    else
        place.adjust(0, 0, 0, taller);
    return place;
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
    const double rounded = QString::number(mhz, 'g', 5).toDouble();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (rounded >= 100000)
        return locale.toString(rounded, 'E', 4);
    return locale.toString(rounded, 'f', 2);
}

QString FreeMemText(uint64_t availPhysMemory, uint64_t availPageFile) {
    constexpr double kMegabyte = 1024.0 * 1024.0;
    const double megabytes =
        static_cast<double>(availPhysMemory) / kMegabyte + static_cast<double>(availPageFile) / kMegabyte;
    return QString::number(megabytes, 'f', 2) + QStringLiteral(" Mb");
}

TAboutBox::TAboutBox(const std::string& iniFileName, QWidget* parent)
    : QDialog(parent), iniFileName_(iniFileName), ui_(std::make_unique<Ui::TAboutBox>()) {
    SubstituteDesignFaces();
    ui_->setupUi(this);
    // Where the form puts its controls, to fit it to its texts when shown.
    // Controls in a layout (the notebook's pages, the info pages' texts)
    // are placed by it.
    drawnSize_ = size();
    for (QWidget* widget : findChildren<QWidget*>())
        if (widget->parentWidget()->layout() == nullptr)
            drawn_.push_back({widget, widget->geometry()});
    ui_->LinkLabel->setText(QString::fromLatin1(kMakerWebSite));
    ui_->OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->Scroller, &TScroller::clicked, this, guarded([this] { ScrollerClick(); }));
    for (QLabel* label : {ui_->LinkLabel, ui_->MailLabel, ui_->IniLabel})
        label->installEventFilter(this);
    ui_->LinkLabel->setProperty(kOpensHint, true);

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
    ui_->Version->setText(ui_->Version->text() + u' ' + QString::fromStdString(GetOwnProductVersion()) +
                          QStringLiteral(" (6) %1-Bit").arg(QT_POINTER_SIZE * 8));
    ui_->LinkLabel->setCursor(Qt::PointingHandCursor);
    ui_->MailLabel->setCursor(Qt::PointingHandCursor);
    ui_->Copyright->setText(rtl::decodeCp1252(GetOwnStringFileInfo("", "LegalCopyright")));
    ui_->CommentLabel->setText(rtl::decodeCp1252(GetOwnStringFileInfo("", "Comments")));
    const QString iniFileName = rtl::pathToText(iniFileName_);
    ui_->IniLabel->setText(iniFileName.mid(iniFileName.lastIndexOf(u'/') + 1));
    setHint(ui_->IniLabel, iniFileName, true);

    for (QLabel* label : sizedToText())
        label->adjustSize();
}

QList<QLabel*> TAboutBox::sizedToText() const {
    return {ui_->Version,   ui_->LinkLabel,    ui_->MailLabel,  ui_->Label7,   ui_->Label8, ui_->Label1,  ui_->Label6,
            ui_->FreeLabel, ui_->FreeMemLabel, ui_->MhzLbLabel, ui_->MhzLabel, ui_->Label2, ui_->IniLabel};
}

// The form as drawn while its texts fit it. Where a font needs more room
// (a wider face, more dots per inch) the whole form grows, step by step,
// until every text fits where it stands without running into another
// control or out of its frame.
void TAboutBox::fitToText() {
    double factor = 1;
    placeScaled(factor);
    while (!textFits() && factor < kLargestScale) {
        factor += kScaleStep;
        placeScaled(factor);
    }
    drawEnlargedIcon();  // crisp at its new size
}

void TAboutBox::placeScaled(double factor) {
    setFixedSize(scaled(QRect(QPoint(), drawnSize_), factor).size());
    const QList<QLabel*> sized = sizedToText();
    for (const DrawnPlace& drawn : drawn_) {
        QRect place = scaled(drawn.rect, factor);
        auto* label = qobject_cast<QLabel*>(drawn.widget);
        if (label != nullptr && sized.contains(label))
            place.setSize(label->sizeHint());
        else if (showsText(drawn.widget))
            place = grownTo(place, textNeed(drawn.widget, place.width()), textAlignment(drawn.widget));
        drawn.widget->setGeometry(place);
    }
}

bool TAboutBox::textFits() const {
    for (const DrawnPlace& drawn : drawn_) {
        const QRect place = drawn.widget->geometry();
        if (!drawn.widget->parentWidget()->rect().contains(place))
            return false;
        for (const DrawnPlace& other : drawn_) {
            const bool siblings =
                other.widget != drawn.widget && other.widget->parentWidget() == drawn.widget->parentWidget();
            // Controls drawn overlapping may keep doing so.
            if (siblings && place.intersects(other.widget->geometry()) && !drawn.rect.intersects(other.rect))
                return false;
        }
    }
    // The info pages' paragraphs fill the notebook.
    const QSize page = ui_->Notebook->size();
    for (const QLabel* label : ui_->Notebook->findChildren<QLabel*>()) {
        if (label->parentWidget()->layout() == nullptr)
            continue;
        if (label->minimumSizeHint().width() > page.width() || label->heightForWidth(page.width()) > page.height())
            return false;
    }
    return true;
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
    QLabel* programIcon = ui_->ProgramIcon;
    QPixmap enlarged(programIcon->size());
    enlarged.fill(formColor);
    {
        QPainter painter(&enlarged);
        painter.drawPixmap(programIcon->rect(), icon);
    }
    programIcon->setPixmap(enlarged);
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

// Fitted before the dialog centres itself; texts set after building it
// (ShowAboutBox's) count.
void TAboutBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        fitToText();
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAboutBox::FormShow() {
    TScroller* scroller = ui_->Scroller;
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
    if (page == nullptr || page->objectName() != kSystemPage)
        return;
    ui_->FreeMemLabel->setText(FreeMemText(SystemCheck->AvailPhysMemory(), SystemCheck->AvailPageFile()));
    ui_->FreeMemLabel->adjustSize();
    ui_->LoadMemGauge->setProgress(SystemCheck->MemoryLoad());
    const double mhz = SystemCheck->Mhz();
    ui_->MhzLabel->setText(MhzText(mhz));
    ui_->MhzLabel->adjustSize();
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
    TAboutBox aboutBox(iniFileName);
    Ui::TAboutBox& form = aboutBox.form();
    QFont productFont = form.ProductName->font();
    productFont.setPointSize(productFont.pointSize() - 3);
    form.ProductName->setFont(productFont);
    form.ProductName->setText(QStringLiteral("Marbelin"));
    form.MailLabel->setText(QString::fromLatin1(kProductMailAddress));
    form.MailLabel->adjustSize();
    aboutBox.AddInfoPages(InfoAdds);
    aboutBox.exec();
}
