/*
 * Builds the gauge panel's spin boxes and read-outs as hidden children of the given parent, labels
 * the limit boxes with register addresses from the current edition, and parses table text, keeping
 * no state between calls.
 */
#include "monitorpanel.h"

#include "edition.h"
#include "entryspinbox.h"

#include <QLineEdit>
#include <QSpinBox>

namespace monitorpanel {

const char *const EntryStyle = "color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);";
const char *const LockedEntryStyle = "color:rgb(225, 225, 225);background-color:rgb(130, 130, 165);";
const char *const PanelStyle = "background-color:rgb(184, 216, 211);";

QSpinBox *entrySpinBox(QWidget *parent, const QRect &rect, int min, int max)
{
    auto *box = new EntrySpinBox(parent);
    box->setGeometry(rect);
    box->setRange(min, max);
    box->setAlignment(Qt::AlignHCenter);
    box->setStyleSheet(QString::fromLatin1(EntryStyle));
    // An explicitly hidden child stays hidden when its parent is shown, so the caller has to show
    // the box itself.
    box->hide();
    return box;
}

QLineEdit *readOutField(QWidget *parent, const QString &text, const QRect &rect)
{
    auto *field = new QLineEdit(text, parent);
    field->setGeometry(rect);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignHCenter);
    field->setStyleSheet(QString::fromLatin1(EntryStyle));
    field->hide();
    return field;
}

void showCurrentUnit(QSpinBox *box)
{
    // A plain QSpinBox or a null pointer fails the cast and is left without a unit.
    if (auto *entry = dynamic_cast<EntrySpinBox *>(box))
        entry->setUnit(QStringLiteral("0.1A"));
}

void setLimitTips(QSpinBox *currentLimit, QSpinBox *speedLimit)
{
    showCurrentUnit(currentLimit);
    const linkprofile::LinkProfile &link = Edition::current().link;
    currentLimit->setStatusTip(QStringLiteral("驱动器电流最大输出(单位：0.1A)(在参数表”基本参数，功能项“类的%1地址)")
                                   .arg(link.reg(linkprofile::Reg::CurrentMaxOutput)));
    speedLimit->setStatusTip(QStringLiteral("最高转速限制(单位：R)(在参数表”电机参数“类的%1地址)")
                                 .arg(link.reg(linkprofile::Reg::SpeedLimit)));
}

long long decimalOf(const QString &text)
{
    // Zero also stands for unreadable text, so callers cannot tell the two apart: " 12 " gives 12,
    // while "0x10" and "1.5" give 0.
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace monitorpanel
