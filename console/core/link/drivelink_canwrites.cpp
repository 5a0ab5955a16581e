// A row write of the drive communication dialogs and the wizard: the value goes into the
// table cell and is written to the drive as a prepared write that leaves at once.

#include "drivelink.h"
#include "directlinks.h"
#include "linksink.h"

#include "awaitedechoes.h"

#include "modbus.h"
#include "tablemessagesink.h"
#include "edition.h"

#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// The prepared-write timer, under whose number the hub link keeps that write's echoes.
constexpr int PreparedWriteTimer = 6;

} // namespace

bool DriveLink::writeTableRegister(const QString &address, const QString &text, bool textIsHex,
                                    QByteArray *sentFrame, bool *awaitingEcho)
{
    if (awaitingEcho)
        *awaitingEcho = false;
    QStandardItemModel *model = m_parameterTable.modelOf(address);
    const int row = m_parameterTable.rowOf(address);
    if (!model || row < 0)
        return false;
    // A row shown in hex holds hex digits: read as decimal, "0019" would go out as 0013.
    const QStandardItem *method = model->item(row, m_parameterTable.column(ParameterTable::DisplayMethodCol));
    const bool hexRow = textIsHex || (method && method->text().trimmed() != QLatin1String("D"));
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (hexRow && !hexDigits.match(text).hasMatch())
        return false;
    QString hex = text;
    if (!hexRow) {
        const paramvalue::EntryCheck word = m_parameterTable.rowValueToHex(model, row, text);
        if (!word.ok) {
            m_sink->warning(QStringLiteral("警告"), word.message);
            return false;
        }
        hex = word.hex;
    }
    if (hex.isEmpty())
        return false;
    m_parameterTable.setValueText(address, text);
    const bool two = hex.size() > 4;
    const QByteArray frame = two ? modbus::buildWriteDoubleFrame(m_station, address, hex.toUpper())
                                 : modbus::buildWriteSingleFrame(m_station, quint64(address.toUInt(nullptr, 16)),
                                                                 quint64(hex.toUInt(nullptr, 16)));
    // Counted by frames sent: echoes of earlier writes may be taken while this one goes out,
    // so the number still awaited says nothing about this one.
    AwaitedEchoes *awaited = awaitedEchoes();
    const int sentBefore = awaited->added(PreparedWriteTimer);
    if (!m_commands->handOverPreparedWrite(frame, two))
        return false;
    if (sentFrame)
        *sentFrame = frame;
    // Sent at once: the dialogs write several rows one after the other.
    m_commands->set_time6();
    if (awaitingEcho)
        *awaitingEcho = awaited->added(PreparedWriteTimer) > sentBefore;
    return true;
}
