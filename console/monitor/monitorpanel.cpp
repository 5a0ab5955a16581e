#include "monitorpanel.h"

#include <QSpinBox>

namespace monitorpanel {

const char *const EntryStyle = "color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);";
const char *const PanelStyle = "background-color:rgb(184, 216, 211);";

QSpinBox *entrySpinBox(QWidget *parent, const QRect &rect, int min, int max)
{
    auto *box = new QSpinBox(parent);
    box->setGeometry(rect);
    box->setRange(min, max);
    box->setAlignment(Qt::AlignHCenter);
    box->setStyleSheet(QString::fromLatin1(EntryStyle));
    box->hide();
    return box;
}

long long decimalOf(const QString &text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace monitorpanel
