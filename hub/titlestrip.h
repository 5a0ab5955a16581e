#pragma once
// The drawn title strip of the hub's small frameless windows: icon, title text and a close
// button; dragging the title with the left button moves the window.

#include <QLabel>

class QPushButton;

class TitleStrip : public QLabel
{
    Q_OBJECT
public:
    // Lays the strip across the top of `window`, `width` wide; the close button closes it.
    TitleStrip(QWidget *window, const QString &title, int width);

    QLabel *icon() const { return m_icon; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_icon = nullptr;
    QPushButton *m_close = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
