#pragma once
// Titles, styles and clicks shared by the configuration windows' tests.

#include <QAbstractButton>
#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QtTest>

namespace configtexts {

inline QString titled(const QString &plain, int blanks, const QString &message)
{
    return plain + QString(blanks, QLatin1Char(' ')) + message;
}

const QString kModeTitle = QStringLiteral("工作模式配置");
const QString kDiDoTitle = QStringLiteral("DI/DO配置");
const QString kAlarmTitle = QStringLiteral("警报配置");
const QString kHighlight = QStringLiteral("color: rgb(0, 51, 255);");

// A click where the box or the round button is drawn: a click beside a short text misses.
inline void clickIndicator(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

inline QColor lampColour(QPushButton *lamp)
{
    return lamp->palette().color(QPalette::Active, QPalette::Button);
}

} // namespace configtexts
