#pragma once
// What a user does in the single-axis configuration windows to have one register written, and
// what the drive and the window's title show once the drive answered: one table for every
// link the console has (the hub, USB, USB-SPI).

#include "configtexts.h"

#include "alarmmainwindow.h"
#include "dixdoxconfigdialog.h"
#include "mainmainwindow.h"
#include "mainwindow1.h"
#include "operationmodedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

namespace configsteps {

using namespace configtexts;

enum class Step { ModeApply, ModeOk, FilterTime, StartMode, CommandBit, DiRun, DoRun, WarningMask, FaultMask, FaultLock };

struct Write
{
    const char *name;
    Step step;
    QString reg;
    QString before; // in the drive and in the table
    QString after;  // in the drive once written
    QString done;   // the title once the drive confirmed; empty: the window tells nothing
    QString failed; // the title once the drive refused
};

inline QVector<Write> singleAxisWrites()
{
    const QString none;
    return {
        {"work mode applied", Step::ModeApply, "1000", "0001", "0005", titled(kModeTitle, 13, "应用成功"),
         titled(kModeTitle, 13, "应用失败")},
        // The dialog is closed by then; its title tells all the same.
        {"work mode on OK", Step::ModeOk, "1000", "0001", "0016", titled(kModeTitle, 13, "应用成功"),
         titled(kModeTitle, 13, "应用失败")},
        {"filter time", Step::FilterTime, "1132", "0000", "0014", titled(kDiDoTitle, 58, "DIx滤波响应时间设置成功"),
         titled(kDiDoTitle, 58, "DIx滤波响应时间设置失败")},
        {"start mode", Step::StartMode, "1012", "000A", "0000", titled(kDiDoTitle, 46, "激活外部DIx控制成功"),
         titled(kDiDoTitle, 46, "激活外部DIx控制失败")},
        {"command bit", Step::CommandBit, "12AF", "0000", "0001", none, titled(kDiDoTitle, 58, "软件命令写入失败")},
        {"DI function", Step::DiRun, "1135", "0000", "0105", titled(kDiDoTitle, 45, "设置DIx配置成功"),
         titled(kDiDoTitle, 45, "设置DIx配置失败")},
        {"DO function", Step::DoRun, "1142", "0000", "0111", titled(kDiDoTitle, 58, "设置DOx配置成功"),
         titled(kDiDoTitle, 58, "设置DOx配置失败")},
        {"warning mask", Step::WarningMask, "1143", "0000", "8000", none, titled(kAlarmTitle, 58, "屏蔽写入失败")},
        {"fault mask", Step::FaultMask, "1144", "0000", "0004", none, titled(kAlarmTitle, 58, "屏蔽写入失败")},
        {"fault lock", Step::FaultLock, "1145", "0000", "0001", none, titled(kAlarmTitle, 58, "屏蔽写入失败")},
    };
}

// Does what the user does for `step` and returns the window whose title tells the outcome.
inline QWidget *act(MainMainWindow *shell, Step step)
{
    MainWindow1 *monitor = shell->m_monitor;
    DixDoxConfigDialog *dido = monitor->m_dixDoxConfigDialog;
    AlarmMainWindow *alarm = shell->m_alarmWindow;
    switch (step) {
    case Step::ModeApply:
    case Step::ModeOk: {
        // "专用模式2" with CCW applied; "测试模式电流环" with CW on OK, which closes the dialog.
        const bool ok = step == Step::ModeOk;
        operationModeDialog *d = monitor->m_operationModeDialog;
        d->show();
        clickIndicator(d->m_modeButtons.at(ok ? 6 : 5));
        clickIndicator(ok ? d->checkBox_2 : d->checkBox_3);
        QTest::mouseClick(ok ? d->pushButton : d->pushButton_3, Qt::LeftButton);
        return d;
    }
    case Step::FilterTime:
        monitor->showSubWindow(1, dido);
        dido->spinBox->selectAll();
        QTest::keyClicks(dido->spinBox, QStringLiteral("20"));
        QTest::keyClick(dido->spinBox, Qt::Key_Return);
        return dido;
    case Step::StartMode:
        monitor->showSubWindow(1, dido);
        QTest::mouseClick(dido->pushButton, Qt::LeftButton);
        return dido;
    case Step::CommandBit:
        monitor->showSubWindow(1, dido);
        clickIndicator(dido->findChild<QCheckBox *>(QStringLiteral("checkBox_20"))); // EMGS
        return dido;
    case Step::DiRun:
    case Step::DoRun: {
        // DI2 on "5-转矩限制（TRQLM）", DO5 on "17-伺服就绪(SRDY)", both at level 1.
        const bool di = step == Step::DiRun;
        monitor->showSubWindow(1, dido);
        clickIndicator(dido->findChild<QCheckBox *>(di ? QStringLiteral("checkBox_34") : QStringLiteral("checkBox_47")));
        dido->findChild<QComboBox *>(di ? QStringLiteral("comboBox_19") : QStringLiteral("comboBox_43"))
            ->setCurrentIndex(di ? 5 : 17);
        dido->findChild<QComboBox *>(di ? QStringLiteral("comboBox_3") : QStringLiteral("comboBox_26"))
            ->setCurrentIndex(1);
        QTest::mouseClick(di ? dido->pushButton_2 : dido->pushButton_5, Qt::LeftButton);
        return dido;
    }
    case Step::WarningMask:
    case Step::FaultMask:
    case Step::FaultLock: {
        // All clear in the table: unticking "锁定" of the warning mask sets bit 15, unticking
        // "反馈错误" of the fault mask bit 2, ticking "电源欠压" of the lock bit 0.
        shell->showSubWindow(1, alarm);
        alarm->refreshAlarmIndicators(QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000"),
                                      QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000"));
        const char *box = step == Step::WarningMask ? "checkBox_16" : step == Step::FaultMask ? "checkBox_19" : "checkBox_33";
        clickIndicator(alarm->findChild<QCheckBox *>(QLatin1String(box)));
        return alarm;
    }
    }
    return nullptr;
}

} // namespace configsteps

Q_DECLARE_METATYPE(configsteps::Step)
