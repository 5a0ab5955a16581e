#pragma once
// The notice the wizard shows when the drive has confirmed its EEPROM save.

#include <QDialog>

namespace Ui {
class Wizard1Dialog;
}

class Wizard1Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Wizard1Dialog(QWidget *parent);
    ~Wizard1Dialog() override;

    Ui::Wizard1Dialog *ui;

public slots:
    void on_pushButton_clicked();
};
