#include "colorblock.h"

#include <QPaintEvent>
#include <QPainter>

ColorBlock::ColorBlock(QWidget *parent) : QWidget(parent)
{
    // What the block holds shows the block's colour through its own background.
    setStyleSheet(QStringLiteral("background-color: transparent;"));
    // It fills all it is asked to paint: what lies beneath is not painted first on every tick.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColorBlock::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorBlock::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}
