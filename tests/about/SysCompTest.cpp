// The system component: the resource meter that Linux lacks, the clock
// measurement's priorities, and dropped files.
#include "about/SysComp.h"

#include "platform/SystemInfo.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the drops that reach it.
class DropTarget : public QDialog {
public:
    // The dialog takes drops, and `drops` counts only the drops that reach `dropEvent`. A filter
    // that consumes a drop earlier leaves the count unchanged, which is how the tests tell the
    // component's hook apart from the window.
    explicit DropTarget(QWidget* parent = nullptr) : QDialog(parent) { setAcceptDrops(true); }
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        ++drops;
        event->acceptProposedAction();
    }
};

// Drags the files onto `target` and drops them there; true when the drop
// was consumed on its way.
bool dropFiles(QWidget* target, const QStringList& paths) {
    // The mime data lives on this stack frame for as long as both events that point to it.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // The enter event goes first, as in a real drag, before the drop itself is sent.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // `sendEvent` returns what the receiver or one of its event filters reported. A filter that
    // returns true stops the drop before `dropEvent` runs.
    return QApplication::sendEvent(target, &drop);
}

TEST(TSystem, WithoutTheResourceMeterTheResourceFiguresAreMinusOne) {
    // With no owner, each resource figure comes back as -1.
    const TSystem system(nullptr);
    EXPECT_EQ(system.FreeSystemRes(), -1);
    EXPECT_EQ(system.FreeGDIRes(), -1);
    EXPECT_EQ(system.FreeUserRes(), -1);
}

TEST(TSystem, ClockMeasurementLeavesThePrioritiesAsTheyWere) {
    const TSystem system(nullptr);
    // The scheduling state is taken before `Mhz()` so that the comparison afterwards shows the
    // measurement restored it.
    const platform::SchedulingState before = platform::currentScheduling();
    const double mhz = system.Mhz();
    EXPECT_EQ(platform::currentScheduling(), before);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_GT(mhz, 0);
#else
    EXPECT_EQ(mhz, -1);
#endif
}

TEST(TSystem, DropOnTheFormIsCollectedReportedOnceAndConsumed) {
    DropTarget form;
    TSystem system(&form);
    std::vector<std::vector<std::string>> calls;
    system.setOnDragDrop([&](const std::vector<std::string>& files) { calls.push_back(files); });

    // The files keep the order in which they were dropped, not a sorted order, and the space in "c
    // d.txt" survives the URL round trip.
    EXPECT_TRUE(dropFiles(&form, {"/tmp/b.txt", "/tmp/a.txt", "/tmp/c d.txt"}));
    const std::vector<std::string> expected = {"/tmp/b.txt", "/tmp/a.txt", "/tmp/c d.txt"};
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], expected);
    EXPECT_EQ(system.DroppedFiles(), expected);
    // Zero drops at the dialog means the hook consumed the drop.
    EXPECT_EQ(form.drops, 0);
}

TEST(TSystem, DropsStopBeingWatchedWithTheComponent) {
    DropTarget form;
    auto system = std::make_unique<TSystem>(&form);
    // The component is destroyed before the drop, so the drop reaches the dialog.
    system.reset();
    dropFiles(&form, {"/tmp/a.txt"});
    EXPECT_EQ(form.drops, 1);
}

TEST(TSystem, AnOwnerThatIsNoFormInstallsNoHook) {
    DropTarget window;
    auto* child = new QWidget(&window);
    QObject plainOwner;
    // Neither a plain object nor a child widget inside the window counts as the form.
    for (QObject* owner : {static_cast<QObject*>(&plainOwner), static_cast<QObject*>(child)}) {
        TSystem system(owner);
        bool called = false;
        system.setOnDragDrop([&](const std::vector<std::string>&) { called = true; });
        // `window` outlives the loop, so each pass compares against its own starting count.
        const int dropsBefore = window.drops;
        dropFiles(&window, {"/tmp/a.txt"});
        EXPECT_FALSE(called);
        EXPECT_EQ(window.drops, dropsBefore + 1);
        EXPECT_TRUE(system.DroppedFiles().empty());
    }
}

}  // namespace
