/*
 * Paints a framed bar whose filled width is the stored percentage of the inner width, with the
 * percentage centred on top. setProgress clamps the value and asks for a repaint, and paintEvent
 * reads only FProgress and the palette.
 */
#include "about/Gauge.h"

#include <QPainter>

#include <algorithm>

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::setProgress(int progress) {
    FProgress = std::clamp(progress, 0, 100);
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QRect bar = inside;
    // Integer arithmetic rounds down: 37 percent of a 200-pixel inside gives 74 pixels.
    bar.setWidth(inside.width() * FProgress / 100);
    painter.fillRect(bar, Qt::blue);
    // The percentage reads in white over the bar and black beside it.
    const QString text = QString::number(FProgress) + u'%';
    painter.setPen(Qt::black);
    painter.drawText(inside, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(Qt::white);
    painter.drawText(inside, Qt::AlignCenter, text);
}
