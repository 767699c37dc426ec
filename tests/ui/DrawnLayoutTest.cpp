// Forms laid out as drawn, and windows kept on the screen.
#include "ui/DrawnLayout.h"
#include "ui/OnScreen.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A small fixed dialog as a form draws it: a caption left of an edit,
// a button below the caption, a panel with a label of its own.
struct DrawnDialog {
    // Each child gets an absolute geometry, as a form editor draws it, inside a window fixed at
    // 220 by 100. The tests compare later positions against these numbers.
    DrawnDialog() {
        window.setFixedSize(220, 100);
        caption->setGeometry(8, 12, 40, 16);
        // Drawn no smaller than the style's own sizes.
        edit->setGeometry(QRect(QPoint(56, 8), QSize(150, 23).expandedTo(edit->sizeHint())));
        button->setGeometry(QRect(QPoint(8, 40), QSize(75, 25).expandedTo(button->sizeHint())));
        panel->setGeometry(100, 40, 110, 50);
        panel->setFrameShape(QFrame::Box);
        inner->setGeometry(8, 8, 60, 16);
    }
    // Processing events after show lets the window's layout apply its geometry before a test reads
    // it back.
    void show() {
        window.show();
        QCoreApplication::processEvents();
    }

    // The window must be declared first: members are built in declaration order, and each child
    // below takes &window as its parent. The children belong to the window and go with it.
    QWidget window;
    QLabel* caption = new QLabel(QStringLiteral("Ab:"), &window);
    QLineEdit* edit = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("OK"), &window);
    QFrame* panel = new QFrame(&window);
    // The parent is the panel, so the label's (8, 8) is in the panel's coordinates, inside its Box
    // frame.
    QLabel* inner = new QLabel(QStringLiteral("x"), panel);
};

TEST(DrawnLayout, ShowsTheDrawnPlacesWhileTheTextsFit) {
    DrawnDialog dialog;
    // The geometries are taken before LayOutAsDrawn, so the test can check that the call alone
    // moves nothing.
    const QRect captionDrawn = dialog.caption->geometry();
    const QRect editDrawn = dialog.edit->geometry();
    const QRect panelDrawn = dialog.panel->geometry();
    ASSERT_NE(LayOutAsDrawn(dialog.window), nullptr);
    EXPECT_EQ(dialog.caption->geometry(), captionDrawn) << "stands as drawn until shown";
    // Short texts: the drawn look, exactly.
    dialog.show();
    EXPECT_EQ(dialog.caption->geometry(), captionDrawn);
    EXPECT_EQ(dialog.edit->geometry(), editDrawn);
    EXPECT_EQ(dialog.panel->geometry(), panelDrawn);
    EXPECT_EQ(dialog.inner->geometry(), QRect(8, 8, 60, 16)) << "the panel's own controls as drawn too";
    EXPECT_EQ(dialog.window.size(), QSize(220, 100));
}

TEST(DrawnLayout, AControlThatNeedsMoreRoomPushesTheOthersAndTheWindowGrows) {
    DrawnDialog dialog;
    LayOutAsDrawn(dialog.window);
    dialog.caption->setText(QStringLiteral("Eine viel längere Beschriftung:"));
    dialog.show();
    // The caption was drawn 40 wide. If its hint were 190, wider would be 150, the edit would move
    // to x 206, and the window would grow to 370, keeping the drawn 8-pixel gap from the caption's
    // right edge at 48.
    const int wider = dialog.caption->sizeHint().width() - 40;
    ASSERT_GT(wider, 0);
    EXPECT_GE(dialog.caption->width(), dialog.caption->sizeHint().width());
    EXPECT_EQ(dialog.edit->x(), 56 + wider) << "the gap as drawn";
    EXPECT_EQ(dialog.edit->width(), std::max(150, dialog.edit->sizeHint().width()));
    EXPECT_EQ(dialog.window.width(), 220 + wider);
    // A window drawn at a fixed size stays fixed after it grows: its minimum and maximum sizes
    // still match.
    EXPECT_EQ(dialog.window.minimumSize(), dialog.window.maximumSize()) << "still not resizable";
    // The button lies below the caption, in the column left of everything that widened, so its x
    // stays as drawn.
    EXPECT_EQ(dialog.button->x(), 8) << "left of nothing that grew";
}

// The panel spans columns that the edit above it splits: its own control's
// text still makes it, and the window, wide enough.
TEST(DrawnLayout, APanelGrowsForItsControlsAcrossTheColumnsItSpans) {
    DrawnDialog dialog;
    LayOutAsDrawn(dialog.window);
    dialog.inner->setText(QStringLiteral("Ein Text, der im Entwurf keinen Platz hätte"));
    dialog.show();
    // The inner label must reach its hint width and lie within the panel's contentsRect, inside
    // the Box frame. The panel in turn must lie within the window.
    EXPECT_GE(dialog.inner->width(), dialog.inner->sizeHint().width());
    EXPECT_TRUE(dialog.panel->contentsRect().contains(dialog.inner->geometry()));
    EXPECT_TRUE(dialog.window.rect().contains(dialog.panel->geometry()));
}

TEST(DrawnLayout, StretchingAndRightKeptControlsFollowTheWidth) {
    QWidget window;
    window.resize(300, 41);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(8, 9, 200, 23);
    auto* button = new QPushButton(QStringLiteral("Zu"), &window);
    button->setGeometry(222, 8, 70, 25);
    // With the button kept right and nothing stretching, widening from 300 to 500 should move only
    // the button. It was drawn ending at 292, 8 short of 300, so it should end at 492 while the
    // edit keeps its 200.
    LayOutAsDrawn(window, {.stretching = {}, .keptRight = {button}});
    window.show();
    QCoreApplication::processEvents();
    window.resize(500, 41);
    QCoreApplication::processEvents();
    // QRect::right() is left + width - 1, so adding 1 gives the edge just past the button.
    EXPECT_EQ(button->geometry().right() + 1, 500 - 8);
    EXPECT_EQ(edit->width(), 200);

    QWidget row;
    row.resize(300, 41);
    auto* line = new QLineEdit(&row);
    line->setGeometry(8, 9, 284, 23);
    // The line was drawn from 8 to 292 in a 300-wide row, with margins of 8 on both sides.
    // Stretched to 500, it should be 484 wide.
    LayOutAsDrawn(row, {.stretching = {line}});
    row.show();
    QCoreApplication::processEvents();
    row.resize(500, 41);
    QCoreApplication::processEvents();
    EXPECT_EQ(line->geometry(), QRect(8, 9, 500 - 16, 23));
    // A row with a stretching control may be made narrower than it was drawn.
    EXPECT_LT(row.minimumWidth(), 300) << "narrower than drawn";
}

TEST(OnScreen, WindowsAreMovedAndShrunkIntoTheAvailableArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect placed;
        bool resizable;
    };
    // The first case overlaps the bottom-right corner. The second lies wholly outside the screen,
    // and its fixed size means it can only be moved. The third is larger than the screen and must
    // shrink.
    const Case cases[] = {
        {"beyond the right bottom corner", QRect(area.right() - 40, area.bottom() - 40, 300, 200), true},
        {"above and left of the screen", QRect(area.left() - 500, area.top() - 500, 300, 200), false},
        {"larger than the screen", QRect(area.topLeft() + QPoint(20, 20), area.size() + QSize(200, 200)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // The minimum of 100 by 80 leaves room to shrink in the oversized case.
        window.setMinimumSize(100, 80);
        if (!c.resizable)
            window.setFixedSize(c.placed.size());
        window.setGeometry(c.placed);
        KeepOnScreen(window);
        // frameGeometry includes the window decorations, so the whole frame, not just the client
        // area, must fit the available area.
        const QRect outer = window.frameGeometry();
        EXPECT_TRUE(area.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        // boundedTo leaves the size unchanged only when neither dimension grew beyond the placed
        // size.
        EXPECT_EQ(window.size().boundedTo(c.placed.size()), window.size()) << "never larger than placed";
    }
    // Where nothing needs moving, nothing moves.
    QWidget window;
    window.setGeometry(QRect(area.topLeft() + QPoint(50, 60), QSize(200, 100)));
    const QRect placed = window.geometry();
    KeepOnScreen(window);
    EXPECT_EQ(window.geometry(), placed);
}

}  // namespace
