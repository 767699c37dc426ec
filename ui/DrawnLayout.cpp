#include "ui/DrawnLayout.h"

#include <QLayout>
#include <QLayoutItem>
#include <QStackedWidget>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <numeric>
#include <utility>

namespace {

struct DrawnControl {
    QWidget* widget;
    QRect place;  // as drawn, in the container
};

bool listed(const std::vector<QWidget*>& widgets, const QWidget* widget) {
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

// The container's own controls, in the order the form made them.
std::vector<DrawnControl> drawnControlsOf(const QWidget& container) {
    std::vector<DrawnControl> controls;
    for (QWidget* child : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            controls.push_back({child, child->geometry()});
    return controls;
}

// The grid lines along one axis: every left and right edge, or every top
// and bottom edge.
std::vector<int> edgesOf(const std::vector<DrawnControl>& controls, Qt::Orientation orientation) {
    std::vector<int> edges;
    for (const DrawnControl& control : controls) {
        const QRect& place = control.place;
        if (orientation == Qt::Horizontal)
            edges.insert(edges.end(), {place.left(), place.left() + place.width()});
        else
            edges.insert(edges.end(), {place.top(), place.top() + place.height()});
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

int lineOf(const std::vector<int>& edges, int edge) {
    return static_cast<int>(std::distance(edges.begin(), std::lower_bound(edges.begin(), edges.end(), edge)));
}

// The tracks between the lines a control covers, along one axis.
struct Span {
    int first;
    int count;
    int end() const { return first + count; }
};

Span spanOf(const std::vector<int>& edges, int start, int length) {
    const int first = lineOf(edges, start);
    return {first, std::max(1, lineOf(edges, start + length) - first)};
}

int along(QSize size, Qt::Orientation orientation) {
    return orientation == Qt::Horizontal ? size.width() : size.height();
}

// A text that wraps, or a notebook with a page of one: it grows down
// rather than across.
bool wraps(const QWidget* widget) {
    if (const auto* notebook = qobject_cast<const QStackedWidget*>(widget)) {
        for (int page = 0; page < notebook->count(); ++page)
            if (notebook->widget(page)->hasHeightForWidth())
                return true;
        return false;
    }
    return widget->hasHeightForWidth();
}

// How high such a control must be at `width`: a notebook as its tallest page.
int heightAt(const QWidget* widget, int width) {
    const auto* notebook = qobject_cast<const QStackedWidget*>(widget);
    if (notebook == nullptr)
        return widget->heightForWidth(width);
    int height = 0;
    for (int index = 0; index < notebook->count(); ++index) {
        const QWidget* page = notebook->widget(index);
        height = std::max(height, page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height());
    }
    return height;
}

// The grid on the drawn edges. Each track is at least as wide (or high)
// as drawn; a control that needs more than its tracks give widens the last
// of them, so that what lies right of it (or below it) moves along. A
// track that stretches takes the room the container has beyond that.
class DrawnGridLayout : public QLayout {
public:
    struct Track {
        int drawn;
        bool stretches;
    };
    struct Placed {
        std::unique_ptr<QWidgetItem> item;
        Span columns;
        Span rows;
        bool sizedToText;
    };

    DrawnGridLayout(std::vector<Track> columns, std::vector<Track> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}
    ~DrawnGridLayout() override = default;

    void place(QWidget* widget, Span columns, Span rows, bool sizedToText) {
        addChildWidget(widget);
        placed_.push_back({std::make_unique<QWidgetItem>(widget), columns, rows, sizedToText});
        invalidate();
    }

    // Controls come only through place().
    void addItem(QLayoutItem* item) override { delete item; }
    int count() const override { return static_cast<int>(placed_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? placed_[index].item.get() : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = placed_[index].item.release();
        placed_.erase(placed_.begin() + index);
        invalidate();
        return item;
    }
    Qt::Orientations expandingDirections() const override {
        const auto stretches = [](const Track& track) { return track.stretches; };
        return std::any_of(columns_.begin(), columns_.end(), stretches) ? Qt::Horizontal : Qt::Orientations();
    }
    // A control asks for another size: the container's own layout, which
    // may have asked it before, asks again now rather than after a round
    // of events.
    void invalidate() override {
        QLayout::invalidate();
        if (QWidget* container = parentWidget(); container != nullptr && !container->isWindow())
            container->updateGeometry();
    }
    QSize sizeHint() const override { return outerSize(false); }
    QSize minimumSize() const override { return outerSize(true); }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const QRect inner = rect.marginsRemoved(contentsMargins());
        const std::vector<int> widths = fitted(Qt::Horizontal, inner.width(), {});
        const std::vector<int> heights = fitted(Qt::Vertical, inner.height(), widths);
        for (const Placed& placed : placed_) {
            QRect cell(inner.left() + startOf(widths, placed.columns), inner.top() + startOf(heights, placed.rows),
                       lengthOf(widths, placed.columns), lengthOf(heights, placed.rows));
            if (placed.sizedToText)
                cell.setSize(cell.size().boundedTo(placed.item->sizeHint()));
            placed.item->setGeometry(cell);
        }
    }

private:
    static int startOf(const std::vector<int>& sizes, Span span) {
        return std::accumulate(sizes.begin(), sizes.begin() + span.first, 0);
    }
    static int lengthOf(const std::vector<int>& sizes, Span span) {
        return std::accumulate(sizes.begin() + span.first, sizes.begin() + span.end(), 0);
    }

    const std::vector<Track>& tracks(Qt::Orientation orientation) const {
        return orientation == Qt::Horizontal ? columns_ : rows_;
    }

    bool stretches(Qt::Orientation orientation, Span span) const {
        const std::vector<Track>& all = tracks(orientation);
        return std::any_of(all.begin() + span.first, all.begin() + span.end(),
                           [](const Track& track) { return track.stretches; });
    }

    // What a control needs along one axis. Only in stretching tracks may it
    // shrink to its least size; elsewhere it keeps the size it asks for. A
    // text that wraps needs its longest word across and, down, its lines
    // at the width it got.
    int need(const Placed& placed, Qt::Orientation orientation, bool least, const std::vector<int>& widths) const {
        const QLayoutItem& item = *placed.item;
        if (wraps(item.widget())) {
            if (orientation == Qt::Horizontal)
                return item.minimumSize().width();
            return heightAt(item.widget(), lengthOf(widths, placed.columns));
        }
        const Span span = orientation == Qt::Horizontal ? placed.columns : placed.rows;
        const QSize size = least && stretches(orientation, span) ? item.minimumSize() : item.sizeHint();
        return along(size, orientation);
    }

    // The tracks' sizes when every control gets what it needs; down, at
    // the given widths.
    std::vector<int> sizes(Qt::Orientation orientation, bool least, const std::vector<int>& widths) const {
        std::vector<int> sizes;
        for (const Track& track : tracks(orientation))
            sizes.push_back(track.drawn);
        const auto spanOn = [orientation](const Placed* placed) {
            return orientation == Qt::Horizontal ? placed->columns : placed->rows;
        };
        std::vector<const Placed*> byEnd;
        for (const Placed& placed : placed_)
            if (!placed.item->isEmpty())
                byEnd.push_back(&placed);
        std::stable_sort(byEnd.begin(), byEnd.end(),
                         [&](const Placed* a, const Placed* b) { return spanOn(a).end() < spanOn(b).end(); });
        for (const Placed* placed : byEnd) {
            const Span span = spanOn(placed);
            const int wants = need(*placed, orientation, least, widths);
            const int has = lengthOf(sizes, span);
            if (wants > has)
                sizes[span.end() - 1] += wants - has;
        }
        return sizes;
    }

    // As the controls wish while that fits; the stretching tracks take
    // what is left over, or give back down to what the controls need least.
    std::vector<int> fitted(Qt::Orientation orientation, int available, const std::vector<int>& widths) const {
        std::vector<int> result = sizes(orientation, false, widths);
        const std::vector<Track>& all = tracks(orientation);
        std::vector<size_t> stretching;
        for (size_t track = 0; track < all.size(); ++track)
            if (all[track].stretches)
                stretching.push_back(track);
        if (stretching.empty())
            return result;
        int extra = available - std::accumulate(result.begin(), result.end(), 0);
        if (extra >= 0) {
            const int count = static_cast<int>(stretching.size());
            for (int i = 0; i < count; ++i)
                result[stretching[i]] += extra / count + (i < extra % count ? 1 : 0);
            return result;
        }
        const std::vector<int> least = sizes(orientation, true, widths);
        for (size_t track : stretching) {
            const int given = std::min(-extra, result[track] - least[track]);
            result[track] -= given;
            extra += given;
        }
        return result;
    }

    QSize outerSize(bool least) const {
        const std::vector<int> widths = sizes(Qt::Horizontal, least, {});
        const std::vector<int> heights = sizes(Qt::Vertical, least, widths);
        const QMargins margins = contentsMargins();
        return QSize(std::accumulate(widths.begin(), widths.end(), 0) + margins.left() + margins.right(),
                     std::accumulate(heights.begin(), heights.end(), 0) + margins.top() + margins.bottom());
    }

    std::vector<Track> columns_;
    std::vector<Track> rows_;
    std::vector<Placed> placed_;
};

// The margins around the controls as drawn, less the container's own
// frame, which the layout keeps clear by itself.
QMargins drawnMargins(const QWidget& container, const std::vector<int>& columns, const std::vector<int>& rows,
                      QSize drawnSize) {
    if (!drawnSize.isValid()) {
        const QWidget* parent = container.parentWidget();
        const bool placedByLayout = !container.isWindow() && parent != nullptr && parent->layout() != nullptr &&
                                    parent->layout()->indexOf(const_cast<QWidget*>(&container)) >= 0;
        drawnSize = placedByLayout ? QSize(columns.back(), rows.back()) : container.size();
    }
    const QMargins frame = container.contentsMargins();
    return QMargins(std::max(0, columns.front() - frame.left()), std::max(0, rows.front() - frame.top()),
                    std::max(0, drawnSize.width() - columns.back() - frame.right()),
                    std::max(0, drawnSize.height() - rows.back() - frame.bottom()));
}

std::vector<DrawnGridLayout::Track> tracksBetween(const std::vector<int>& edges) {
    std::vector<DrawnGridLayout::Track> tracks;
    for (size_t line = 0; line + 1 < edges.size(); ++line)
        tracks.push_back({edges[line + 1] - edges[line], false});
    return tracks;
}

// Marks the columns that take the width the container gains: those of
// the stretching controls, which then need no more than those controls'
// least width, and the gap left of the controls kept at the right edge,
// which shrinks down to the narrowest other gap.
void markStretchingColumns(std::vector<DrawnGridLayout::Track>& columns, const std::vector<DrawnControl>& controls,
                           const std::vector<int>& edges, const DrawnLayoutOptions& options) {
    std::vector<bool> covered(columns.size(), false);
    int keptRightFrom = static_cast<int>(columns.size());
    for (const auto& [widget, place] : controls) {
        const Span span = spanOf(edges, place.left(), place.width());
        std::fill_n(covered.begin() + span.first, span.count, true);
        if (listed(options.stretching, widget))
            for (int column = span.first; column < span.end(); ++column)
                columns[column] = {0, true};
        if (listed(options.keptRight, widget))
            keptRightFrom = std::min(keptRightFrom, span.first);
    }
    if (keptRightFrom == 0 || keptRightFrom == static_cast<int>(columns.size()))
        return;
    int narrowestGap = INT_MAX;
    for (size_t column = 0; column < columns.size(); ++column)
        if (!covered[column] && static_cast<int>(column) != keptRightFrom - 1)
            narrowestGap = std::min(narrowestGap, columns[column].drawn);
    columns[keptRightFrom - 1] = {narrowestGap == INT_MAX ? 0 : narrowestGap, true};
}

bool isPlainContainer(const QWidget* widget) {
    const QMetaObject* kind = widget->metaObject();
    return kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject;
}

void layOutPlainContainers(const std::vector<DrawnControl>& controls, const DrawnLayoutOptions& options) {
    DrawnLayoutOptions inner = options;
    inner.drawnSize = QSize();
    const auto layOut = [&inner](QWidget* widget) {
        if (isPlainContainer(widget) && widget->layout() == nullptr && !drawnControlsOf(*widget).empty())
            LayOutAsDrawn(*widget, inner);
    };
    for (const DrawnControl& control : controls) {
        layOut(control.widget);
        if (auto* notebook = qobject_cast<QStackedWidget*>(control.widget))
            for (int page = 0; page < notebook->count(); ++page)
                layOut(notebook->widget(page));
    }
}

}  // namespace

QLayout* LayOutAsDrawn(QWidget& container, const DrawnLayoutOptions& options) {
    const std::vector<DrawnControl> controls = drawnControlsOf(container);
    if (controls.empty())
        return nullptr;
    layOutPlainContainers(controls, options);
    const std::vector<int> columnEdges = edgesOf(controls, Qt::Horizontal);
    const std::vector<int> rowEdges = edgesOf(controls, Qt::Vertical);
    std::vector<DrawnGridLayout::Track> columns = tracksBetween(columnEdges);
    markStretchingColumns(columns, controls, columnEdges, options);

    auto* layout = new DrawnGridLayout(std::move(columns), tracksBetween(rowEdges));
    layout->setContentsMargins(drawnMargins(container, columnEdges, rowEdges, options.drawnSize));
    container.setLayout(layout);
    for (const auto& [widget, place] : controls) {
        const bool sizedToText = listed(options.sizedToText, widget);
        if (listed(options.stretching, widget))
            widget->setMinimumHeight(place.height());
        else if (!sizedToText && widget->layout() == nullptr)
            widget->setMinimumSize(place.size());
        layout->place(widget, spanOf(columnEdges, place.left(), place.width()),
                      spanOf(rowEdges, place.top(), place.height()), sizedToText);
    }
    if (container.isWindow() && container.minimumSize() == container.maximumSize())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    return layout;
}
