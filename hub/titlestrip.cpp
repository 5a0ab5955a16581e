/*
 * Draws a white title bar along the top of a window, with an icon and a close button laid over it,
 * and moves the window while the bar is dragged. The icon and the button are children of the
 * window, not of the strip, so they are raised to lie above it. A left press stores the pointer's
 * offset from the window's corner, later moves apply it, and a release ends the drag.
 */
#include "titlestrip.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr int kHeight = 20;
constexpr int kCloseWidth = 37;
} // namespace

TitleStrip::TitleStrip(QWidget *window, const QString &title, int width)
    : QLabel(QStringLiteral("   ") + title, window)
{
    setObjectName(QStringLiteral("titleStrip"));
    setGeometry(0, 0, width, kHeight);
    QFont f = font();
    f.setPointSize(12);
    f.setWeight(62);
    setFont(f);
    setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    setAutoFillBackground(true);

    m_icon = new QLabel(window);
    m_icon->setGeometry(1, 0, 24, kHeight);
    m_icon->setStyleSheet(QStringLiteral("border-image: url(:/images1/48x48.ico);"));
    // Presses on the icon fall through to the strip below, so a drag can start there too.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->raise();

    m_close = new QPushButton(window);
    m_close->setObjectName(QStringLiteral("titleCloseButton"));
    m_close->setGeometry(width - kCloseWidth, 0, kCloseWidth, kHeight);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    m_close->raise();
    connect(m_close, &QPushButton::clicked, window, &QWidget::close);
}

void TitleStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // A press at global (500, 210) on a window at (480, 200) stores (20, 10); a move to (600,
        // 310) then puts the window at (580, 300).
        m_dragOffset = event->globalPos() - window()->pos();
    }
}

void TitleStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        window()->move(event->globalPos() - m_dragOffset);
}

void TitleStrip::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}
