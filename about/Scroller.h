// A small two-arrow control that steps a position between a minimum and a
// maximum: a click on the left half steps down, on the right half up.
#pragma once

#include <QWidget>

class TScroller : public QWidget {
    Q_OBJECT
public:
    explicit TScroller(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    // Taken only when greater than the minimum.
    void setMax(int max);
    int Position() const { return FPosition; }
    // Clamps `requested` to the range; when it differs from the current
    // position, stores the clamped value and raises clicked().
    void setPosition(int requested);
    int Step() const { return FStep; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int FMin = 0;
    int FMax = 1;
    int FPosition = 0;
    int FStep = 1;
};
