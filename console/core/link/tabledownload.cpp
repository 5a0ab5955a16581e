// The table transfer's download: reading the workbook into the download model, the
// calibration read that precedes it, the comparison, one row write per tick and the echo
// check.

#include "tabletransferrun.h"

#include "edition.h"
#include "hubrings.h"
#include "linkreply.h"
#include "linksink.h"
#include "linktimers.h"
#include "modbus.h"
#include "monitorlink.h"
#include "parametersheet.h"
#include "parametertable.h"
#include "requestkind.h"
#include "tabletransfer.h"
#include "tabletransferhost.h"
#include "workbookreader.h"
#include "writeledger.h"

#include <QFileInfo>
#include <QStandardItemModel>
#include <QTimer>

#include <utility>

using linktimers::stopIfRunning;

namespace {


} // namespace

void TableTransfer::transferActionClick()
{
    if (m_host.sink()->refuseWhileDescriptionShown())
        return;
    if (checkDownloadBusy() != 0)
        return;
    if (!downloadTableFile() && !refuseWithoutCalibration())
        startCalibrationRead();
}

int TableTransfer::checkDownloadBusy()
{
    const int busy = m_host.sink()->checkLinkBusy();
    // Where the guard lets transfers overlap, their exchanges being synchronous, a second
    // download would still replace the rows of the one running.
    if (busy != 0 || !m_host.transport() || !m_host.transport()->transfersOverlap || !m_host.monitor())
        return busy;
    return m_host.monitor()->checkTransferBusy(m_host.sink()->askingWindow());
}

bool TableTransfer::downloadTableFile()
{
    const QString path = m_host.sink()->chooseDownloadFile();
    if (path.isEmpty())
        return true;
    return !loadDownloadWorkbook(path);
}

bool TableTransfer::loadDownloadWorkbook(const QString &path, bool initialisationTable)
{
    // Rows of an earlier download never go out again.
    m_downloadModel->clear();
    m_fileCalibrationValue.clear();
    const QString title = QStringLiteral("参数表信息");
    workbook::Reader reader;
    if (!reader.open(path)) {
        m_host.sink()->error(title, QStringLiteral("无法读取参数表文件：") + reader.errorString());
        return false;
    }
    // The sheet the table window shows of this workbook, and no other.
    const int sheet = initialisationTable
        ? ParameterTable::initialisationSheet(reader, m_edition.initialisationReadsFirstSheetOnly)
        : reader.firstWorksheet();
    if (sheet < 0) {
        m_host.sink()->warning(title, QStringLiteral("该参数表文件中没有工作表，未下载！"));
        return false;
    }
    // Rows below an empty address would silently stay behind: the download is refused.
    if (const int below = paramsheet::firstRowBelowTable(reader, sheet)) {
        m_host.sink()->warning(title, ParameterTable::rowsBelowTableMessage(reader, sheet, below, QStringLiteral("未下载")));
        return false;
    }
    QVector<tabletransfer::DownloadRow> rows;
    for (int row = 2; !reader.cell(sheet, row, paramsheet::AddressColumn).isEmpty(); ++row)
        rows.append({row, reader.cell(sheet, row, paramsheet::AddressColumn),
                     reader.cell(sheet, row, paramsheet::ValueColumn), reader.cell(sheet, row, paramsheet::TypeColumn),
                     reader.cell(sheet, row, paramsheet::DisplayMethodColumn)});
    if (rows.isEmpty()) {
        m_host.sink()->warning(title, QStringLiteral("该参数表文件中没有可下载的参数，未下载！"));
        return false;
    }
    const QVector<tabletransfer::RowFault> faults = tabletransfer::checkDownloadRows(rows);
    if (!faults.isEmpty()) {
        m_host.sink()->warning(title, tabletransfer::downloadFaultMessage(faults));
        return false;
    }
    const QString calibration = m_edition.link.calibrationReg(m_host.sink()->driveModel());
    for (const tabletransfer::DownloadRow &row : qAsConst(rows)) {
        QList<QStandardItem *> items;
        for (const QString &text : {row.address, row.text, row.dataType, row.displayMethod})
            items << new QStandardItem(text);
        m_downloadModel->appendRow(items);
        if (row.address == calibration)
            m_fileCalibrationValue = row.text;
    }
    // Other sheets with rows of their own are not written: said before anything starts.
    const QVector<workbook::SheetInfo> sheets = reader.sheets();
    int withRows = 0;
    for (int s = 0; s < sheets.size(); ++s)
        withRows += !sheets.at(s).isChart && !reader.cell(s, 2, paramsheet::AddressColumn).isEmpty();
    if (withRows > 1)
        m_host.sink()->information(title, QStringLiteral("该参数表文件有%1个工作表含有参数，只下载第%2个工作表“%3”中的参数。")
                                       .arg(withRows)
                                       .arg(sheet + 1)
                                       .arg(sheets.at(sheet).name));
    return true;
}

void TableTransfer::downloadInitTable()
{
    if (!m_host.sink()->askYesNo(QStringLiteral("提示"),
                  QStringLiteral("是否将该初始化参数表下载到驱动器内部？")))
        return;
    const QString initTable = m_host.sink()->initTablePath();
    if (initTable.isEmpty() || !QFileInfo::exists(initTable)) {
        m_host.sink()->error(QStringLiteral("错误"),
                      QStringLiteral("初始化程序安装目录的参数表文件不存在，请检查后重试"));
        return;
    }
    if (!loadDownloadWorkbook(initTable, true) || refuseWithoutCalibration())
        return;
    if (m_host.sink()->refuseWhileDescriptionShown())
        return;
    if (checkDownloadBusy() == 0)
        startCalibrationRead();
}

bool TableTransfer::refuseWithoutCalibration()
{
    if (!m_edition.link.traits.downloadNeedsCalibration
        || !m_fileCalibrationValue.trimmed().isEmpty())
        return false;
    m_host.sink()->warning(QStringLiteral("参数表信息"),
                    QStringLiteral("该参数表文件中没有电流标定值（地址%1），无法与驱动器内部标定值核对，未下载！")
                        .arg(m_edition.link.calibrationReg(m_host.sink()->driveModel())));
    return true;
}

void TableTransfer::startCalibrationRead()
{
    m_host.ensureTimers();
    m_isDownloading = true;
    m_calibrationReadCount = 0;
    m_calibReplyCount = 0;
    m_calibDownloadStarted = false;
    m_host.scheduler().hold(LinkScheduler::Hold::Download);
    m_host.startCalibrationReads();
}

void TableTransfer::sendCalibrationRead()
{
    const TransportTraits *way = m_host.transport();
    // A link mode with no open link ends the download here as a broken link does.
    if (m_host.scheduler().broken() || !way) {
        m_host.endCalibrationReads();
        m_host.scheduler().release(LinkScheduler::Hold::Download);
        m_isDownloading = false;
        // The calibration value is read before any row is written.
        m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！\n未写入任何行。"));
        return;
    }
    if (way->answersInTick && m_calibrationReadOut)
        return; // the one before is still on the line
    ++m_calibrationReadCount;
    const QString reg = m_edition.link.calibrationReg(m_host.sink()->driveModel());
    const QByteArray frame = modbus::buildReadFrame(m_host.station(), reg.toUInt(nullptr, 16), 1);
    if (!way->answersInTick) {
        m_host.send(LinkTransport::request(frame, {requestkind::CalibrationRead, 0}, 5, 8));
        return;
    }
    m_host.scheduler().countRequest(); // every reply sets it back
    m_calibrationReadOut = m_host.send(LinkTransport::request(frame, {requestkind::CalibrationRead, 1})
                                           .through(way->calibrationEndpoint, way->transferWriteTimeoutMs));
    if (!m_calibrationReadOut)
        calibrationReadAnswered();
}

void TableTransfer::calibrationReadAnswered()
{
    m_calibrationReadOut = false;
    if (!m_isDownloading)
        reportTransferCutByLink();
}

void TableTransfer::handleCalibrationReply(const QByteArray &reply)
{
    if (m_calibDownloadStarted)
        return;
    m_calibReplyText = QString::fromLatin1(reply);
    if (m_calibReplyText.mid(3, 4) != m_edition.link.calibrationReplyHead)
        return;
    ++m_calibReplyCount;
    if (m_calibReplyCount > 6 && m_calibrationReadCount > 6) {
        m_calibDownloadStarted = true;
        m_host.endCalibrationReads();
        startTableDownload(m_calibReplyText.mid(7, 4));
    }
}

void TableTransfer::startTableDownload(const QString &calibrationValue)
{
    m_host.endCalibrationReads();
    // The file's value is read as its row would be written: through the row's data type and
    // display method, so that "0800" shown in hex is the drive's 0800 and not 800.
    const QString calibration = m_edition.link.calibrationReg(m_host.sink()->driveModel());
    QString type, method;
    for (int r = m_downloadModel->rowCount() - 1; r >= 0; --r) {
        const QStandardItem *address = m_downloadModel->item(r, 0);
        if (address && address->text().compare(calibration, Qt::CaseInsensitive) == 0) {
            const QStandardItem *typeItem = m_downloadModel->item(r, 2);
            const QStandardItem *methodItem = m_downloadModel->item(r, 3);
            type = typeItem ? typeItem->text() : QString();
            method = methodItem ? methodItem->text() : QString();
            break;
        }
    }
    if (refuseWithoutCalibration()) {
        // Never compared with a value of another workbook.
        m_isDownloading = false;
        m_host.scheduler().release(LinkScheduler::Hold::Download);
        return;
    }
    bool driveOk = false;
    const uint drive = calibrationValue.toUInt(&driveOk, 16);
    bool same = false;
    if (m_fileCalibrationValue.trimmed().isEmpty()) {
        same = driveOk && drive == 0; // a table without the value counts it as 0
    } else {
        const tabletransfer::RowWrite file =
            tabletransfer::encodeRow(calibration, m_fileCalibrationValue, type, method);
        same = driveOk && file.valid && file.value.left(4).toUInt(nullptr, 16) == drive;
    }
    if (!same) {
        m_isDownloading = false;
        if (!m_host.sink()->askYesNo(QStringLiteral("警告"),
                      QStringLiteral("下载的参数表的电流标定值与驱动器内部标定值不匹配，是否继续下载？"))) {
            m_host.scheduler().release(LinkScheduler::Hold::Download);
            return;
        }
        m_isDownloading = true;
    }
    m_downloadRow = 0;
    m_progressCount = 0;
    m_progressMaximum = qMax(1, m_downloadModel->rowCount());
    emit progressShown(QStringLiteral("下载参数表进度:"), QStringLiteral("中断下载"), m_progressMaximum);
    m_host.scheduler().hold(LinkScheduler::Hold::Download);
    m_downloadRowAwaited = false;
    m_downloadFrame.clear();
    const TransportTraits *way = m_host.transport();
    m_timer4->setInterval(way && way->downloadIntervalMs > 0 ? way->downloadIntervalMs
                                                             : m_host.replyTimeout(1));
    m_timer4->start();
}

void TableTransfer::set_time4()
{
    linktimers::enterTimerSlot(m_edition.link.traits);
    // The events run on entry may have ended the download (its last echo, the stop button):
    // it must not be completed twice.
    if (!m_isDownloading)
        return;
    if (m_host.scheduler().broken()) {
        // The download ends here: nothing is left armed for the guards to refuse on.
        const QString written = downloadWrittenRows();
        stopDownload();
        hideTransferProgress();
        m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！") + written);
        return;
    }
    downloadTableStep();
}

QString TableTransfer::downloadWrittenRows() const
{
    // Rows are numbered as in the workbook, whose first row is the header.
    auto address = [this](int r) {
        const QStandardItem *item = m_downloadModel ? m_downloadModel->item(r, 0) : nullptr;
        return item ? item->text() : QString();
    };
    QString text;
    if (m_downloadRow <= 0)
        text = QStringLiteral("\n未写入任何行。");
    else if (m_downloadRow == 1)
        text = QStringLiteral("\n已写入驱动器1行：第2行（地址%1）。").arg(address(0));
    else
        text = QStringLiteral("\n已写入驱动器%1行：第2行（地址%2）至第%3行（地址%4）。")
                   .arg(m_downloadRow)
                   .arg(address(0))
                   .arg(m_downloadRow + 1)
                   .arg(address(m_downloadRow - 1));
    // The row on its way may have reached the drive.
    if (m_downloadRowAwaited)
        text += QStringLiteral("第%1行（地址%2）未确认是否写入。").arg(m_downloadRow + 2).arg(address(m_downloadRow));
    return text;
}

void TableTransfer::downloadTableStep()
{
    const TransportTraits *way = m_host.transport();
    if (!way)
        return;
    if (!way->answersInTick) {
        // One write in flight: the row goes out again only after its reply came back unechoed.
        const HubRings *rings = m_host.hubRings();
        if (rings && (rings->pollReplyPending() || rings->commandReplyPending() || rings->unsentCommands() > 0))
            return;
    } else {
        if (m_downloadRowOut)
            return; // its answer moves the download on
        m_host.scheduler().countRequest(); // every reply sets it back
    }
    if (m_downloadRow >= m_downloadModel->rowCount()) {
        completeDownload();
        return;
    }
    const int r = m_downloadRow;
    auto cell = [&](int column) {
        const QStandardItem *item = m_downloadModel->item(r, column);
        return item ? item->text() : QString();
    };
    m_downloadAddress = cell(0);
    const tabletransfer::RowWrite write =
        tabletransfer::encodeRow(m_downloadAddress, cell(1), cell(2), cell(3));
    if (!write.valid) {
        stopDownload();
        hideTransferProgress();
        m_host.sink()->error(QStringLiteral("参数表信息"),
                      QStringLiteral("参数表第%1行（地址%2）的数值“%3”无效，下载已停止，之前的行已写入驱动器。")
                          .arg(r + 2)
                          .arg(m_downloadAddress, cell(1)));
        return;
    }
    QByteArray frame;
    if (write.twoRegisters)
        frame = modbus::buildWriteDoubleFrame(m_host.station(), m_downloadAddress.toUpper(), write.value);
    else
        frame = modbus::buildWriteSingleFrame(m_host.station(), quint64(write.address),
                                              write.value.toUInt(nullptr, 16));
    m_downloadFrame = frame;
    if (!way->answersInTick) {
        m_downloadRowAwaited = m_host.send(LinkTransport::request(frame, {}, r, 4, write.twoRegisters ? 2 : 1));
        return;
    }
    m_downloadRowAwaited = true;
    m_downloadRowOut = m_host.send(
        LinkTransport::request(frame, {}, r, 4).through(way->downloadEndpoint, way->transferWriteTimeoutMs));
    if (!m_downloadRowOut)
        downloadRowAnsweredDirect();
}

void TableTransfer::downloadRowAnsweredDirect()
{
    m_downloadRowOut = false;
    const QString written = downloadWrittenRows();
    // Its own answer, or none: a later reply answers something else.
    m_downloadRowAwaited = false;
    // As a cut transfer is told, with the rows the download wrote.
    if (!m_isDownloading && m_host.scheduler().down() && m_host.scheduler().polling())
        m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！") + written);
}

void TableTransfer::handleTransferTable_to_dsp(const QByteArray &reply)
{
    downloadRowAnswered(!m_downloadFrame.isEmpty() && modbus::confirmsRequest(m_downloadFrame, reply));
}

void TableTransfer::downloadRowAnswered(bool echoed)
{
    if (!m_isDownloading || m_downloadRow >= m_downloadModel->rowCount())
        return;
    const bool awaited = std::exchange(m_downloadRowAwaited, false);
    if (!echoed) {
        if (awaited)
            downloadRowRefused();
        return;
    }
    m_host.ledger().frameRefusalsEnd(m_downloadFrame);
    ++m_downloadRow;
    emit progressChanged(m_progressCount++);
    if (m_downloadRow >= m_downloadModel->rowCount()) {
        completeDownload();
        return;
    }
    // Once the echo's exchange is done with: the hub's rings, or the direct link's sender,
    // still count the row in flight until then.
    QMetaObject::invokeMethod(this, &TableTransfer::sendNextRowNow, Qt::QueuedConnection);
}

void TableTransfer::sendNextRowNow()
{
    if (!m_isDownloading || !m_timer4)
        return;
    m_timer4->start();
    set_time4();
}

void TableTransfer::downloadRowRefused()
{
    if (!m_host.ledger().frameRefused(m_downloadFrame))
        return; // the row goes out again at the next tick
    const int r = m_downloadRow;
    const QStandardItem *value = m_downloadModel->item(r, 1);
    stopDownload();
    hideTransferProgress();
    m_host.sink()->error(QStringLiteral("参数表信息"),
                  QStringLiteral("参数表第%1行（地址%2）的数值“%3”被驱动器拒绝写入，下载已停止，之前的行已写入驱动器。")
                      .arg(r + 2)
                      .arg(m_downloadAddress, value ? value->text() : QString()));
}

void TableTransfer::completeDownload()
{
    stopIfRunning(m_timer4);
    m_isDownloading = false;
    m_host.scheduler().release(LinkScheduler::Hold::Download);
    m_host.restartPollCycle();
    emit downloadCompleted();
    hideTransferProgress();
    m_host.sink()->information(QStringLiteral("参数表信息"),
                        QStringLiteral("已成功把参数表数据传送到驱动器内部！"));
    // Written rows last only until the drive's next power-up unless saved, on every link.
    eepActionClick();
}

void TableTransfer::eepActionClick()
{
    if (m_host.sink()->checkLinkBusy() != 0)
        return;
    if (!m_host.sink()->askYesNo(QStringLiteral("提示"), QStringLiteral("是否保存EEPROM数据？")))
        return;
    m_host.saveEeprom(1);
}

void TableTransfer::stopDownload()
{
    stopIfRunning(m_timer4);
    if (m_host.calibrationReading())
        m_host.endCalibrationReads();
    m_host.scheduler().release(LinkScheduler::Hold::Download);
    m_isDownloading = false;
    m_downloadRowAwaited = false;
    // A row stopped short of its refusal limit starts from none when it goes out again.
    if (!m_downloadFrame.isEmpty())
        m_host.ledger().frameRefusalsEnd(std::exchange(m_downloadFrame, {}));
}
