// The table transfer's whole-table read: its start, one block per tick of the read timer
// (through the hub also as soon as the block before is answered), the placement of each
// block's reply, its end and the stop button.

#include "tabletransferrun.h"

#include "edition.h"
#include "hubrings.h"
#include "linkreply.h"
#include "linksink.h"
#include "linktimers.h"
#include "modbus.h"
#include "monitorlink.h"
#include "parametertable.h"
#include "requestkind.h"
#include "scopelink.h"
#include "tabletransfer.h"
#include "tabletransferhost.h"

#include <QStandardItemModel>
#include <QTimer>

using linktimers::stopIfRunning;

namespace {

// A block whose reply fails its check is asked for this many times in all.
constexpr int BlockAttempts = 3;

bool is32Bit(const QString &type)
{
    return type == QLatin1String("Uint32") || type == QLatin1String("Int32");
}

} // namespace

TableTransfer::TableTransfer(TableTransferHost &host, ParameterTable &table, const Edition &edition,
                             QObject *parent)
    : QObject(parent), m_host(host), m_table(table), m_edition(edition)
{
    m_downloadModel = new QStandardItemModel(this);
}

void TableTransfer::createTimers()
{
    if (m_timer2)
        return;
    m_timer2 = new QTimer(this);
    m_timer2->setInterval(180);
    m_timer4 = new QTimer(this);
    m_timer4->setInterval(66);
    connect(m_timer2, SIGNAL(timeout()), this, SLOT(set_time2()));
    connect(m_timer4, SIGNAL(timeout()), this, SLOT(set_time4()));
    m_isReadingTable = false;
    m_isDownloading = false;
}

void TableTransfer::abort()
{
    stopIfRunning(m_timer2);
    stopIfRunning(m_timer4);
    m_isReadingTable = false;
    m_isDownloading = false;
}

void TableTransfer::recTableModle()
{
    const TransportTraits *way = m_host.transport();
    if (!way)
        return;
    if (m_host.scheduler().broken()) {
        if (m_host.monitor())
            m_host.monitor()->setStartupReadState(10);
        m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
        return;
    }
    if (m_host.sink()->refuseWhileDescriptionShown())
        return;
    if (MonitorLink *monitor = m_host.monitor()) {
        QWidget *asking = m_host.sink()->askingWindow();
        if ((way->tableReadChecksTableBusy ? monitor->checkTableReadBusy(asking) : monitor->checkTransferBusy(asking)) != 0)
            return;
    }
    m_host.ensureTimers();

    // Range over every row of every category.
    const ParameterTable &table = m_table;
    int start = -1, max = -1, rows = 0;
    for (int c = 0; c < table.categoryCount(); ++c) {
        const QStandardItemModel *model = table.categoryModel(c);
        if (!model)
            continue;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QStandardItem *item = model->item(r, 0);
            bool ok = false;
            const int a = item ? item->text().toInt(&ok, 16) : 0;
            if (!ok)
                continue;
            ++rows;
            if (start < 0 || a < start)
                start = a;
            if (a > max)
                max = a;
        }
    }
    if (rows == 0) {
        // Nothing to read: the start-up read has nothing left to wait for.
        closeStartupRead(true);
        return;
    }
    m_tableStartAdress = tabletransfer::hex4(start);
    m_tableMaxAdress = tabletransfer::hex4(max);
    const int blockSize = way->tableBlock;
    // Every link counts the second register of a 32-bit last row, so that its high word is
    // asked for even when its low word ends a full block; nothing past the table is asked.
    const tabletransfer::ReadPlan plan = tabletransfer::planRead(
        start, max, is32Bit(table.typeOf(m_tableMaxAdress)), blockSize);
    m_readCount = plan.count;
    m_zhengshu = plan.whole;
    m_yushu = plan.rest;
    m_readBlockSize = blockSize;
    m_readBlockFull = blockSize;
    m_countRead = 0;
    m_progressCount = 0;
    m_lastReadBlock = false;
    m_readRequestSent = false;
    m_strDataPending = 0;
    m_readAttempts = 0;
    m_unreadRegisters.clear();
    m_isReadingTable = true;

    const int maximum = qMax(1, way->tableReadProgressByRegister ? rows - 4 : m_readCount - 3);
    m_progressMaximum = maximum;
    emit progressShown(QStringLiteral("读取参数表进度："), QStringLiteral("中断读取"), maximum);
    if (startupReadShown())
        m_host.monitor()->setStartupReadRange(maximum);

    m_host.scheduler().hold(LinkScheduler::Hold::TableRead);
    if (way->tableReadStopsSupervision)
        m_host.stopSupervision();
    m_timer2->setInterval(way->tableReadIntervalMs > 0 ? way->tableReadIntervalMs : m_host.replyTimeout(6));
    m_timer2->start();
}

bool TableTransfer::startupReadShown() const
{
    return m_host.monitor() && m_host.monitor()->startupReadState() == 2;
}

void TableTransfer::set_time2()
{
    linktimers::enterTimerSlot(m_edition.link.traits);
    // The events run on entry may have ended the read (its last block, the stop button):
    // no block is asked for after its end.
    if (!m_isReadingTable)
        return;
    if (m_host.scheduler().broken()) {
        m_timer2->stop();
        m_host.scheduler().release(LinkScheduler::Hold::TableRead);
        m_isReadingTable = false;
        m_readRequestSent = false;
        closeStartupRead(false);
        hideTransferProgress();
        m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
        return;
    }
    const TransportTraits *way = m_host.transport();
    if (!way)
        return;
    if (!way->answersInTick) {
        readTableStepQueued();
    } else {
        if (m_readBlockOut)
            return; // its answer moves the read on
        m_host.scheduler().countRequest(); // every reply sets it back
        readTableStepInTick();
    }
}

void TableTransfer::readTableStepQueued()
{
    // One block at a time: the pump marks a block pending only once it has sent it, so a
    // block still waiting in the ring counts as in flight too.
    const HubRings *rings = m_host.hubRings();
    if (!rings || !rings->isConnectCalvenor() || rings->pollReplyPending() || rings->unsentPolls() > 0)
        return;
    const int blockSize = m_host.transport()->tableBlock;
    const tabletransfer::ReadPlan plan{tableStartAddress(), m_readCount, blockSize,
                                       m_zhengshu, m_yushu};
    const tabletransfer::BlockStep step = tabletransfer::stepFor(plan, m_countRead);
    if (step.action == tabletransfer::BlockStep::Finish) {
        m_readBlockSize = 0;
        finishTableRead();
        return;
    }
    if (step.action == tabletransfer::BlockStep::Nothing) {
        // Every block has been answered and the last one placed, or given up.
        finishTableRead();
        return;
    }
    m_readBlockSize = step.placed;
    m_readAddress = step.address;
    if (step.last)
        m_lastReadBlock = true;
    const QByteArray frame =
        modbus::buildReadFrame(m_host.station(), quint64(step.address), quint64(step.registers));
    if (m_host.send(LinkTransport::request(frame, {}, m_countRead, 2, blockSize)))
        m_readRequestSent = true;
}

void TableTransfer::askNextBlockNow()
{
    // A block answered before the tick need not wait for it: a late answer would otherwise
    // cost the rest of a tick on top of its lateness.
    if (!m_isReadingTable || !m_host.transport() || m_host.transport()->answersInTick || !m_timer2)
        return;
    m_timer2->start();
    set_time2();
}

void TableTransfer::readTableStepInTick()
{
    const tabletransfer::ReadPlan plan{tableStartAddress(), m_readCount, m_readBlockFull,
                                       m_zhengshu, m_yushu};
    const int block = m_countRead;
    const tabletransfer::BlockStep step = tabletransfer::stepFor(plan, block);
    if (step.action != tabletransfer::BlockStep::Send) {
        m_readBlockSize = 0;
        finishTableRead();
        return;
    }
    m_readBlockSize = step.placed;
    m_readAddress = step.address;
    m_lastReadBlock = step.last;
    m_countRead = block + 1;
    m_readRequestSent = true;
    m_repliesBeforeBlock = m_readRepliesTaken;
    m_blockTakenBySettling = false;
    const TransportTraits &way = *m_host.transport();
    m_readBlockOut = m_host.send(
        LinkTransport::request(
            modbus::buildReadFrame(m_host.station(), quint64(step.address), quint64(step.registers)), {}, block, 2)
            .through(way.tableReadEndpoint, way.tableReadWriteTimeoutMs));
    if (!m_readBlockOut)
        readBlockAnswered(block); // unanswered
}

void TableTransfer::readBlockAnswered(int block)
{
    m_readBlockOut = false;
    if (!m_isReadingTable) {
        reportTransferCutByLink();
        return;
    }
    if (m_readRepliesTaken != m_repliesBeforeBlock)
        return; // placed, or counted as failed by the placement
    if (m_blockTakenBySettling) {
        // Taken by the USB link's settling after a save: no fault of the block's.
        m_countRead = block;
        return;
    }
    readBlockFailed();
}

int TableTransfer::tableStartAddress() const
{
    return m_tableStartAdress.toInt(nullptr, 16);
}

void TableTransfer::handleTableReadReply(const QByteArray &reply)
{
    if (!m_isReadingTable || !m_readRequestSent)
        return;
    ++m_readRepliesTaken;
    const bool hub = m_host.transport() && !m_host.transport()->answersInTick;
    const bool byRegister = m_host.transport() && m_host.transport()->tableReadProgressByRegister;
    // Through the hub the block is the one whose first register the answered request asked for.
    const int block = hub ? (m_readAddress - tableStartAddress()) / m_readBlockFull : m_countRead - 1;
    const int first = tableStartAddress() + block * m_readBlockFull;
    const bool lastBlock = block == m_zhengshu;
    const int registers = lastBlock ? m_yushu : m_readBlockFull;
    const QVector<QString> words = tabletransfer::blockWords(reply, registers);
    if (words.isEmpty()) {
        readBlockFailed();
        return;
    }
    m_readAttempts = 0;
    m_readBlockSize = registers;
    const int maximum = m_progressMaximum;
    const bool nameUnknown = hub || m_edition.link.traits.unknownReadRegisterToldOnEveryLink;
    QStringList unknown; // named once the block is placed: the read goes on under the box
    for (int i = 0; i < registers; ++i) {
        const int progress = byRegister ? m_progressCount++ : qMin(m_countRead * m_readBlockFull, maximum);
        emit progressChanged(progress);
        if (startupReadShown())
            m_host.monitor()->setStartupReadProgress(progress);
        m_readAddress = first + i;
        const QString address = tabletransfer::hex4(m_readAddress);
        if (!m_table.modelOf(address)) {
            if (i == 0 && m_strDataPending == 5) {
                m_strData2 = words.at(0);
                m_strDataPending = 0;
                placeReadValue(m_strData_Address, m_strData2 + m_strData1);
            } else if (nameUnknown) {
                unknown << address; // otherwise skipped without a word
            }
            continue;
        }
        if (!is32Bit(m_table.typeOf(address))) {
            placeReadValue(address, words.at(i));
            continue;
        }
        if (i == registers - 1) {
            // The high word comes with the next block.
            m_strData1 = words.at(i);
            m_strData_Address = address;
            m_strDataPending = 5;
            break;
        }
        m_strDataPending = 0;
        placeReadValue(address, words.at(i + 1) + words.at(i));
        ++i;
    }
    for (const QString &address : qAsConst(unknown))
        m_host.sink()->error(QStringLiteral("参数表"), QStringLiteral("读取参数表内没有该地址，不符合规则！") + address);
    if (lastBlock) {
        if (m_strDataPending == 5) {
            m_unreadRegisters << m_strData_Address;
            m_strDataPending = 0;
        }
        finishTableRead();
    }
}

void TableTransfer::readBlockFailed()
{
    const int block = m_countRead - 1;
    const bool lastBlock = block == m_zhengshu;
    // Ask for the same block again; a block that keeps failing is named at the end.
    if (++m_readAttempts < BlockAttempts) {
        m_countRead = block;
        m_lastReadBlock = false;
        return;
    }
    m_readAttempts = 0;
    const int first = tableStartAddress() + block * m_readBlockFull;
    const int registers = lastBlock ? m_yushu : m_readBlockFull;
    for (int i = 0; i < registers; ++i) {
        const QString address = tabletransfer::hex4(first + i);
        if (m_table.modelOf(address))
            m_unreadRegisters << address;
    }
    if (m_strDataPending == 5) {
        m_unreadRegisters << m_strData_Address;
        m_strDataPending = 0;
    }
    if (lastBlock)
        finishTableRead();
}

void TableTransfer::placeReadValue(const QString &address, const QString &hex)
{
    ParameterTable &table = m_table;
    QStandardItemModel *model = table.modelOf(address);
    if (!model)
        return;
    const int row = table.rowOf(address);
    const QString type = table.typeOf(address);
    QString text = hex.toUpper();
    if (is32Bit(type) || table.displayMethodOf(address) == QLatin1String("D"))
        text = table.registerHexToDisplay(model, row, hex);
    table.setValueText(address, text);
    // The read-only view holds exactly the "读" rows; others are not in it.
    m_host.sink()->setReadOnlyValue(address, text);
}

void TableTransfer::finishTableRead()
{
    if (m_timer2)
        m_timer2->stop();
    if (m_host.transport() && m_host.transport()->pollAfterReadMs > 0)
        m_host.scheduler().setInterval(m_host.transport()->pollAfterReadMs);
    m_host.scheduler().release(LinkScheduler::Hold::TableRead);
    const bool wasReading = m_isReadingTable;
    m_isReadingTable = false;
    m_readRequestSent = false;
    const bool complete = wasReading && m_unreadRegisters.isEmpty()
        && m_countRead >= m_zhengshu + (m_yushu > 0 ? 1 : 0);
    if (complete)
        applyReadToMonitor();
    closeStartupRead(complete);
    hideTransferProgress();
    m_host.restartPollCycle();
    if (wasReading && !m_unreadRegisters.isEmpty()) {
        const QStringList missing = m_unreadRegisters;
        m_unreadRegisters.clear();
        m_host.sink()->warning(QStringLiteral("参数表"),
                        QStringLiteral("驱动器未应答以下寄存器，参数表中这些值未更新：")
                            + missing.join(QLatin1Char(' ')));
    }
}

void TableTransfer::applyReadToMonitor()
{
    // The station check and the limits follow the table read through the hub only.
    if (m_host.transport() && m_host.transport()->checksStationAfterRead) {
        m_host.sink()->checkAddressConflict(1);
        if (m_host.monitor()) {
            const QString current = m_host.roleValue(linkprofile::Reg::CurrentMaxOutput);
            const QString speed = m_host.roleValue(linkprofile::Reg::SpeedLimit);
            if (!current.isEmpty())
                m_host.monitor()->showLimit(true, current.toInt());
            // Where the set points bring the speed limit, they do so below on every link.
            if (!speed.isEmpty() && !m_edition.setpointsTakeSpeedLimit)
                m_host.monitor()->showLimit(false, speed.toInt());
        }
    }
    // The work mode, the set-points and the oscilloscope's settings.
    m_host.showWorkMode();
}

void TableTransfer::closeStartupRead(bool complete)
{
    if (!startupReadShown())
        return;
    m_host.monitor()->setStartupReadState(10);
    m_host.monitor()->endStartupReadPanel(complete);
}

void TableTransfer::hideTransferProgress()
{
    emit progressHidden();
}

void TableTransfer::on_pushButton_21_clicked()
{
    const QString text = m_host.sink()->transferStopText();
    if (text == QStringLiteral("中断读取")) {
        if (m_timer2)
            m_timer2->stop();
        m_host.scheduler().release(LinkScheduler::Hold::TableRead);
        closeStartupRead(false);
        m_isReadingTable = false;
        m_readRequestSent = false;
        m_unreadRegisters.clear();
        m_host.restartPollCycle();
        // What was read so far reaches the oscilloscope's settings.
        if (m_host.scope())
            m_host.scope()->updateOSCValue();
    } else if (text == QStringLiteral("中断下载")) {
        stopDownload();
    }
    hideTransferProgress();
}

void TableTransfer::hubBlockAnswered(int step, int firstRegister)
{
    // The answer to a block of a read stopped meanwhile: a new read starts from its own
    // first block, not after that one.
    if (!m_isReadingTable || !m_readRequestSent)
        return;
    m_countRead = step + 1;
    m_readAddress = firstRegister;
}

void TableTransfer::onHubReplyDispatched(const QByteArray &reply, bool tableRead)
{
    if (m_isReadingTable && tableRead) {
        handleTableReadReply(reply);
        // Once the rings have taken this reply in: the block counts as in flight until then.
        if (m_isReadingTable)
            QMetaObject::invokeMethod(this, &TableTransfer::askNextBlockNow, Qt::QueuedConnection);
    }
    if (m_isDownloading)
        handleTransferTable_to_dsp(reply);
}

void TableTransfer::takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool,
                               bool confirmed)
{
    if (request.what.kind == requestkind::CalibrationRead) {
        if (m_calibrationReadOut)
            calibrationReadAnswered();
        return;
    }
    if (request.timer == 2 && m_readBlockOut) {
        if (reply.settleMoved)
            m_blockTakenBySettling = true;
        readBlockAnswered(request.step);
        return;
    }
    if (request.timer != 4 || !m_downloadRowOut)
        return;
    // The row's own request only: another sender's answer says nothing of the row.
    if (m_isDownloading && reply.outcome == LinkTransport::Reply::Outcome::Replied
        && !m_downloadFrame.isEmpty() && request.frame == m_downloadFrame)
        downloadRowAnswered(confirmed);
    downloadRowAnsweredDirect();
}

void TableTransfer::onDirectReplyDispatched(int kind, const QByteArray &reply)
{
    if (kind == requestkind::CalibrationRead) {
        if (m_isDownloading && m_host.calibrationReading())
            handleCalibrationReply(reply);
        return;
    }
    if (m_isReadingTable)
        handleTableReadReply(reply);
}

void TableTransfer::reportTransferCutByLink()
{
    // A lost device has said so itself and stopped polling; a timed-out one keeps polling
    // with nothing shown but the link label.
    if (m_host.scheduler().down() && m_host.scheduler().polling())
        m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
}
