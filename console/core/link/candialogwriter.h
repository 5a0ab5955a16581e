#pragma once
// The CAN dialogs' writer writes the rows of the CAN settings (node address, bit rate, report
// time, CAN function) and of the CAN function choice, each through the link's table-register
// write, and fills the CAN settings dialog from the table.

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

class CanDialogHost;
class Edition;
class ParameterTable;

class CanDialogWriter : public QObject
{
    Q_OBJECT

public:
    CanDialogWriter(CanDialogHost &host, ParameterTable &table, const Edition &edition,
                    QObject *parent = nullptr);

    // The busy guard's result: 0 when the rows went out (or the choice writes nothing).
    int writeCanSettings(int choice, QString nodeAddress, QString bitRateCode, QString reportTime);
    int applyCanFunctionChoice(int choice);
    // The rows, in order; registers the table lacks are named to the user.
    void writeCanRows(const QVector<QPair<QString, QString>> &rows);
    // Fills the CAN settings dialog from the table; layout 0..2 arranges and runs it.
    void loadCanDialogValues(int layout);

private:
    CanDialogHost &m_host;
    ParameterTable &m_table;
    const Edition &m_edition;
};
