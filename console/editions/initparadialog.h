#pragma once
// The table window's model-choice dialog of the single-axis console. The console takes its
// drive model from the table file name, so nothing shows, fills or reads this dialog; it is
// built hidden and kept for the table window's lifetime.

#include <QDialog>

namespace Ui {
class InitParaDialog;
}

class InitParaDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InitParaDialog(QWidget *owner);
    ~InitParaDialog() override;

    QWidget *m_owner = nullptr;

private:
    Ui::InitParaDialog *ui = nullptr;
};
