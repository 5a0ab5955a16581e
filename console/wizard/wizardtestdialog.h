#pragma once
// The test-result dialog of the wizard's check buttons: one red line of advice per check that
// found a fault, or a green "检测正常" when none did.

#include <QDialog>
#include <QMap>

class QLabel;

namespace Ui {
class WizardTestDialog;
}

// What one call of checkWizardTest does.
enum WizardTestCode : int {
    TestFaultCode = 0,
    TestRotation = 1,
    TestFrequencySpeed = 2,
    TestSetSpeed = 3,
    TestEnableOff = 55,
    // The poll has given no recent value to judge.
    TestNoLiveValue = 56,
    TestClear = 66,
    TestVerdict = 67,
};

class WizardTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WizardTestDialog(QWidget *parent);
    ~WizardTestDialog() override;

    void checkWizardTest(int code, int value, int reference, const QString &faultCode, int divisor);
    void checkCurrentRipple(int mode, double setCurrent, double measuredCurrent);

    Ui::WizardTestDialog *ui;
    QMap<int, QLabel *> m_messageLabelMap;
    // Messages of the current run; also the slot the next one goes to.
    int m_messageCount = 0;

public slots:
    void on_pushButton_clicked();

private:
    void addMessage(const QString &text);
};
