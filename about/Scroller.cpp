/*
 * A stepping control: mouse clicks and setPosition move FPosition within FMin..FMax and report
 * each accepted move through clicked(), which the about box uses to switch pages. paintEvent draws
 * two raised bevel buttons, one per half, with a left and a right arrow.
 */
#include "about/Scroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

TScroller::TScroller(QWidget* parent) : QWidget(parent) {}

// A maximum that is not above FMin is ignored, so the range never becomes empty. With FMin 0,
// setMax(0) leaves FMax at its previous value.
void TScroller::setMax(int max) {
    if (max > FMin)
        FMax = max;
}

void TScroller::setPosition(int requested) {
    if (requested == FPosition)
        return;
    FPosition = std::clamp(requested, FMin, FMax);
    emit clicked();
}

void TScroller::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const bool leftHalf = event->position().x() < width() / 2.0;
    setPosition(leftHalf ? FPosition - FStep : FPosition + FStep);
}

void TScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int half = width() / 2;
    const QRect halves[] = {QRect(0, 0, half, height()), QRect(half, 0, width() - half, height())};
    const QStyle::PrimitiveElement arrows[] = {QStyle::PE_IndicatorArrowLeft, QStyle::PE_IndicatorArrowRight};
    for (int side = 0; side < 2; ++side) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = halves[side];
        option.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        style()->drawPrimitive(arrows[side], &option, &painter, this);
    }
}
