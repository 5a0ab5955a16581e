#include "drivelink.h"

#include "candialogwriter.h"
#include "directlinks.h"
#include "scopewriter.h"
#include "tabletransferrun.h"
#include "workmodenames.h"

DriveLink::DriveLink(ParameterTable &table, LinkSink *sink, QObject *parent)
    : QObject(parent), m_parameterTable(table), m_sink(sink)
{
    // Spies and queued connections take the monitor's updates by this name.
    qRegisterMetaType<monitorupdate::Actions>("monitorupdate::Actions");
    m_transfer = new TableTransfer(*this);
    m_commands = new CommandQueue(*this);
    connect(m_commands, &CommandQueue::writeUnconfirmed, this, &DriveLink::writeUnconfirmed);
    connect(m_commands, &CommandQueue::scopeWriteFinished, this, &DriveLink::scopeWriteFinished);
    m_scope = new ScopeWriter(*this);
    connect(m_scope, &ScopeWriter::scopeWriteFinished, this, &DriveLink::scopeWriteFinished);
    m_canDialogs = new CanDialogWriter(*this);
    m_direct = new DirectLinks(*this);
    m_workModeNameMap = m_parameterTable.tableRegisters().workModeNames;
    if (m_workModeNameMap.isEmpty())
        m_workModeNameMap = workmode::buildWorkModeNames();
}

DriveLink::~DriveLink() = default;

void DriveLink::storeReadBack(const QString &address, const QString &hex)
{
    storeValue(address, rowConversion(address, hex));
    emit registerReadBack(address, hex);
}
