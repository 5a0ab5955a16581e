#include "drivelink.h"

#include "linksink.h"
#include "tabletransferrun.h"
#include "workmodenames.h"

DriveLink::DriveLink(ParameterTable &table, LinkSink *sink, QObject *parent)
    : QObject(parent), m_parameterTable(table), m_sink(sink)
{
    // Spies and queued connections take the monitor's updates by this name.
    qRegisterMetaType<monitorupdate::Actions>("monitorupdate::Actions");
    m_transfer = new TableTransfer(*this);
    // The transfer bar and the note field are the sink's, whichever sink is set.
    connect(m_transfer, &TableTransfer::progressShown, this,
            [this](const QString &label, const QString &stopText, int maximum) {
                m_sink->showTransferProgress(label, stopText, maximum);
            });
    connect(m_transfer, &TableTransfer::progressChanged, this,
            [this](int value) { m_sink->setTransferProgress(value); });
    connect(m_transfer, &TableTransfer::progressHidden, this, [this] { m_sink->hideTransferProgress(); });
    connect(m_transfer, &TableTransfer::downloadCompleted, this, [this] { m_sink->clearNoteText(); });
    m_workModeNameMap = m_parameterTable.tableRegisters().workModeNames;
    if (m_workModeNameMap.isEmpty())
        m_workModeNameMap = workmode::buildWorkModeNames();
}

DriveLink::~DriveLink() = default;
