#pragma once
// The CAN dialogs' row writes: the node address, bit rate, report time and CAN function
// settings, and the CAN function choice, each row written through the link's table-register
// write; and the CAN settings dialog filled from the table.

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class DriveLink;

class CanDialogWriter : public QObject
{
    Q_OBJECT

public:
    explicit CanDialogWriter(DriveLink &link);

    // The busy guard's result: 0 when the rows went out (or the choice writes nothing).
    int writeCanSettings(int choice, QString nodeAddress, QString bitRateCode, QString reportTime);
    int applyCanFunctionChoice(int choice);
    // The rows, in order; registers the table lacks are named to the user.
    void writeCanRows(const QVector<QPair<QString, QString>> &rows);
    // Fills the CAN settings dialog from the table; layout 0..2 arranges and runs it.
    void loadCanDialogValues(int layout);

private:
    DriveLink &m_link;
};
