#pragma once
// Small pieces the configuration windows build their forms from.

#include <QPushButton>
#include <QRect>
#include <QString>

// "stem" for 1, "stem_n" otherwise: how the forms number their widgets.
inline QString numberedName(const char *stem, int n)
{
    return n == 1 ? QString::fromLatin1(stem) : QStringLiteral("%1_%2").arg(QLatin1String(stem)).arg(n);
}

inline QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}
