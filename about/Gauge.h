// A horizontal bar from 0 to 100 that shows its progress as a percentage.
#pragma once

#include <QWidget>

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int Progress() const { return FProgress; }
    // Clamped to 0..100.
    void setProgress(int progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FProgress = 0;
};
