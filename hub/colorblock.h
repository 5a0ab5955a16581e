#pragma once
// A block of the hub window's header that shows one colour. It paints the colour itself: a
// style sheet set on every tick re-parses and re-polishes the block and all it holds, which
// cost the hub more than everything else it does while a console polls.

#include <QColor>
#include <QWidget>

class ColorBlock : public QWidget
{
    Q_OBJECT
public:
    explicit ColorBlock(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Repaints only when the colour changes, and not at all while the block is not shown.
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
