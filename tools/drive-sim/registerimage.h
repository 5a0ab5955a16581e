#pragma once
// The simulated drive's registers: loaded from a parameter-table workbook or a plain list.

#include <QMap>
#include <QString>
#include <QVector>

class RegisterImage
{
public:
    bool has(quint16 address) const { return m_registers.contains(address); }
    quint16 value(quint16 address) const { return m_registers.value(address); }
    void set(quint16 address, quint16 value) { m_registers[address] = value; }
    int size() const { return m_registers.size(); }
    const QMap<quint16, quint16> &registers() const { return m_registers; }

    // Lines "ADDR VALUE" in hex; blank lines and lines starting with "#" are skipped.
    bool loadList(const QString &path, QString *error);
    // Register address, value, data type and display method of each parameter row of the
    // first worksheet.
    bool loadWorkbook(const QString &path, QString *error);

    // A table row's value text as its register words, low word first (two for 32-bit types).
    static QVector<quint16> tableValueToWords(const QString &type, const QString &method,
                                              const QString &text);

private:
    QMap<quint16, quint16> m_registers;
};
