// Every window of the program at the fonts and scale factors people run:
// each caption, field and button shows its whole text, accelerator
// included, and lies within the control that holds it.
#include "about/aboutdlg.h"
#include "calls/FindRow.h"
#include "calls/MemoFrm.h"
#include "logger/LoggerCore.h"
#include "setup/uComdlg.h"
#include "ui/HelpViewer.h"
#include "ui_aboutdlg.h"
#include "ui_uComdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The sizes of the desktop's font that the forms meet, in points.
const std::vector<double> kDesktopFontSizes = {8, 9, 10, 11};

std::string describe(const QWidget* widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    return (widget->objectName() + u' ' + widget->metaObject()->className() + QStringLiteral(" \"") + text +
            QStringLiteral("\""))
        .toStdString();
}

std::string sizeText(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

std::string rectText(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + sizeText(rect.size());
}

// The room `widget` needs for its whole text, or an invalid size when it
// is none of the controls that show one.
QSize neededRoom(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty())
            return {};
        // A wrapped text: its longest word, and its lines at the label's width.
        if (label->wordWrap())
            return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
        return label->sizeHint();
    }
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr)
        return widget->sizeHint();
    if (qobject_cast<const QComboBox*>(widget) != nullptr)
        return widget->minimumSizeHint();
    // A line scrolls its text: it needs its height and room for a few
    // characters. A combo box's own line is the combo box's to size.
    if (qobject_cast<const QLineEdit*>(widget) != nullptr &&
        qobject_cast<QComboBox*>(widget->parentWidget()) == nullptr)
        return {widget->minimumSizeHint().width(), widget->sizeHint().height()};
    return {};
}

// Checks every control of `window` that the user can see now; returns how
// many there were.
int expectWholeTexts(QWidget& window) {
    std::vector<QWidget*> checked;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window))
            continue;
        const QSize needed = neededRoom(widget);
        if (!needed.isValid())
            continue;
        EXPECT_TRUE(needed.width() <= widget->width() && needed.height() <= widget->height())
            << describe(widget) << " needs " << sizeText(needed) << ", has " << sizeText(widget->size());
        EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()))
            << describe(widget) << " at " << rectText(widget->geometry()) << " sticks out of "
            << describe(widget->parentWidget()) << " of " << sizeText(widget->parentWidget()->size());
        for (const QWidget* other : checked)
            EXPECT_FALSE(other->parentWidget() == widget->parentWidget() &&
                         other->geometry().intersects(widget->geometry()))
                << describe(widget) << " runs into " << describe(other);
        checked.push_back(widget);
    }
    return static_cast<int>(checked.size());
}

void showAndSettle(QWidget& window) {
    window.show();
    QCoreApplication::processEvents();
}

// The desktop's font at `points` for the scope of the object.
class DesktopFont {
public:
    explicit DesktopFont(double points) : saved_(QApplication::font()) {
        QFont font = saved_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(saved_); }

private:
    QFont saved_;
};

TEST(FormWalk, SetupDialog) {
    for (double points : kDesktopFontSizes) {
        SCOPED_TRACE(points);
        DesktopFont desktop(points);
        Tcomdlg dialog;
        showAndSettle(dialog);
        EXPECT_EQ(expectWholeTexts(dialog), 5 + 5 + 2);
        // As drawn, the captions stand left of their boxes.
        const Ui::Tcomdlg& form = dialog.form();
        EXPECT_LT(form.Label2->geometry().right(), form.baudcombo->x());

        // Under the fields, why the port did not open (a path longer than
        // the fields are wide), and when changed values count.
        dialog.ShowNote(
            {.reason = QStringLiteral(
                 "Das Gerät /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 ist nicht vorhanden; ist "
                 "das Gerät angeschlossen und im Abschnitt [Ports] der Einstellungsdatei richtig eingetragen?"),
             .whenChanged = QStringLiteral("Die neuen Werte gelten ab dem nächsten Programmstart.")});
        form.baudcombo->setCurrentText(QStringLiteral("19200"));
        QCoreApplication::processEvents();
        EXPECT_EQ(expectWholeTexts(dialog), 5 + 5 + 2 + 1);
        EXPECT_TRUE(dialog.rect().contains(dialog.Note().geometry()));
        EXPECT_GE(dialog.Note().y(), form.ParityBox->mapTo(&dialog, form.ParityBox->rect().bottomLeft()).y());
    }
}

TEST(FormWalk, CallsWindowWithMenuAndFindRow) {
    for (double points : kDesktopFontSizes) {
        SCOPED_TRACE(points);
        DesktopFont desktop(points);
        TLoggerCore core;
        auto* form = new TMemoForm(core);
        showAndSettle(*form);
        form->CallsFileEdit->setText(QStringLiteral("/home/benutzer/.config/Hellwerk/Kalvorin/Kalvorin.txt"));
        form->InputEdit->setText(QStringLiteral("ATZ gjpqÄÖÜ"));
        EXPECT_GT(expectWholeTexts(*form), 0);

        QMenu menu;
        form->SetProgramMenu(&menu);
        form->FindRow->Open();
        QCoreApplication::processEvents();
        EXPECT_LT(form->MenuBtn->geometry().right(), form->CloseBtn->x());
        EXPECT_GT(expectWholeTexts(*form), 0);

        // Narrowed as far as it goes, the buttons still do not overlap.
        form->resize(1, form->height());
        QCoreApplication::processEvents();
        EXPECT_GT(expectWholeTexts(*form), 0);
        delete form;
    }
}

// Each notebook page in turn, the build time ("i") shown.
void expectWholeTextsOnEveryPage(TAboutBox& box) {
    box.AboutTimer->stop();  // its page "System" blocks for half a second a tick
    box.FormKeyPress(u'i');
    QStackedWidget* notebook = box.form().Notebook;
    for (int page = 0; page < notebook->count(); ++page) {
        SCOPED_TRACE("page " + notebook->widget(page)->objectName().toStdString());
        notebook->setCurrentIndex(page);
        EXPECT_GT(expectWholeTexts(box), 0);
    }
}

TEST(FormWalk, AboutBoxAsTheMenuShowsIt) {
    for (double points : kDesktopFontSizes) {
        SCOPED_TRACE(points);
        DesktopFont desktop(points);
        bool walked = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            expectWholeTextsOnEveryPage(*box);
            walked = true;
            box->accept();
        });
        ShowAboutBox("/home/benutzer/.config/Hellwerk/Kalvorin/Kalvorin.ini");
        EXPECT_TRUE(walked);
    }
}

// Texts longer than the drawn places: the box grows to take them.
TEST(FormWalk, AboutBoxWithLongTexts) {
    TAboutBox box("/home/benutzer/.config/Hellwerk/Kalvorin/Kalvorin.ini");
    Ui::TAboutBox& form = box.form();
    const QSize drawn = box.size();
    form.Version->setText(QStringLiteral("Version 10.20.300.4000 (6) 64-Bit"));
    form.Copyright->setText(
        QStringLiteral("Copyright (C) Hellwerk Gesellschaft für Fernmeldetechnik. "
                       "Alle Rechte vorbehalten."));
    form.IniLabel->setText(QStringLiteral("Anrufe-Zentrale-Obergeschoss.ini"));
    box.AddInfoPage(QStringLiteral("Ein Absatz, der länger ist, als die Seite des Notizbuchs es im Entwurf "
                                   "fassen könnte: er braucht mehr Zeilen, als darauf Platz haben, und noch "
                                   "ein paar dazu. ")
                        .repeated(3));
    showAndSettle(box);
    EXPECT_GT(box.width(), drawn.width());
    EXPECT_GT(box.height(), drawn.height());
    expectWholeTextsOnEveryPage(box);
}

// Whatever the scale and the font, each window opens wholly inside the
// screen's available area: the calls window at its design place and at a
// placement stored on a larger screen, the dialogs where they centre.
TEST(FormWalk, EveryWindowOpensInsideTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto expectInside = [&](const QWidget& window) {
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.objectName().toStdString() << " at " << window.x() << "," << window.y() << " " << window.width()
            << "x" << window.height() << " on " << area.width() << "x" << area.height();
    };
    TLoggerCore core;
    for (QPoint stored : {QPoint(0, 0), area.bottomRight()}) {
        core.Settings().MemoFormLeft = stored.x();
        core.Settings().MemoFormTop = stored.y();
        auto* form = new TMemoForm(core);
        form->ApplyStoredPlacement();
        showAndSettle(*form);
        expectInside(*form);
        delete form;
    }

    Tcomdlg dialog;
    showAndSettle(dialog);
    expectInside(dialog);

    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        expectInside(*box);
        seen = true;
        box->accept();
    });
    ShowAboutBox("/home/benutzer/.config/Hellwerk/Kalvorin/Kalvorin.ini");
    EXPECT_TRUE(seen);
}

TEST(FormWalk, HelpViewer) {
    for (double points : kDesktopFontSizes) {
        SCOPED_TRACE(points);
        DesktopFont desktop(points);
        HelpViewer::open(QStringLiteral(MARBELIN_SOURCE_DIR "/resources/Kalvorin.hlp"), QString());
        HelpViewer* viewer = HelpViewer::instance();
        ASSERT_NE(viewer, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(expectWholeTexts(*viewer), 0) << "no captions: only the document";
        EXPECT_TRUE(viewer->rect().contains(viewer->browser()->geometry()));
        // The document in the desktop's font, whatever its size.
        EXPECT_EQ(viewer->browser()->font().pointSizeF(), points);
        viewer->close();
    }
}

// The walk above once more in a program of its own, where the desktop
// makes fonts larger: a scale factor (the desktop enlarges everything),
// or more dots per inch left to the fonts (Qt rounds the scale down, the
// rest enlarges the fonts: 132 dpi shows 8 points as 11 do at 96 dpi).
struct Desktop {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
};

// Names the case in test listings.
void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.name;
}

class FormWalkScaled : public ::testing::TestWithParam<Desktop> {};

TEST_P(FormWalkScaled, EveryFormShowsItsWholeTexts) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The walk runs once, whole, and leaves no report files.
    for (const QString& name : environment.keys())
        if (name.startsWith(QStringLiteral("GTEST_")))
            environment.remove(name);
    for (const auto& [variable, value] : GetParam().environment)
        environment.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
    QProcess walk;
    walk.setProcessEnvironment(environment);
    walk.setProcessChannelMode(QProcess::MergedChannels);
    walk.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FormWalk.*")});
    ASSERT_TRUE(walk.waitForFinished(-1));
    const QString output = QString::fromLocal8Bit(walk.readAll());
    EXPECT_EQ(walk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(walk.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] FormWalk.SetupDialog"))) << output.toStdString();
}

const Desktop kDesktops[] = {
    {"ScaleFactor1_25", {{"QT_SCALE_FACTOR", "1.25"}}},
    {"ScaleFactor1_5", {{"QT_SCALE_FACTOR", "1.5"}}},
    {"ScaleFactor2", {{"QT_SCALE_FACTOR", "2"}}},
    {"FontDpi108", {{"QT_SCALE_FACTOR_ROUNDING_POLICY", "Floor"}, {"QT_FONT_DPI", "108"}}},
    {"FontDpi120", {{"QT_SCALE_FACTOR_ROUNDING_POLICY", "Floor"}, {"QT_FONT_DPI", "120"}}},
    {"FontDpi132", {{"QT_SCALE_FACTOR_ROUNDING_POLICY", "Floor"}, {"QT_FONT_DPI", "132"}}},
    {"FontDpi192Unscaled", {{"QT_ENABLE_HIGHDPI_SCALING", "0"}, {"QT_FONT_DPI", "192"}}},
};

INSTANTIATE_TEST_SUITE_P(Desktops, FormWalkScaled, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
