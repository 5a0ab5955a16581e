#pragma once
// The table transfer runs the whole-table read and the download of a workbook (its row
// checks, the calibration read before it, one row write per tick and the EEPROM question
// after it), and tells their progress and end by signals.
// It reads blocks on its read timer and writes rows on its download timer; what it needs of
// the link (sending, the poll timer, the link's health, the windows) comes through
// TableTransferHost, and the table it reads into and the edition are given at construction.

#include <QObject>
#include <QString>
#include <QStringList>

#include "linktransport.h"

class Edition;
class ParameterTable;
class QStandardItemModel;
class QTimer;
class TableTransferHost;

class TableTransfer : public QObject
{
    Q_OBJECT

public:
    TableTransfer(TableTransferHost &host, ParameterTable &table, const Edition &edition,
                  QObject *parent = nullptr);

    bool isReadingTable() const { return m_isReadingTable; }
    bool isDownloading() const { return m_isDownloading; }
    // The rows of the workbook being downloaded.
    QStandardItemModel *downloadModel() const { return m_downloadModel; }
    // The read and download timers, made with the link's other timers; both stopped.
    void createTimers();
    // The link broke: both timers stop and neither transfer runs any more.
    void abort();

    // The whole-table read.
    void recTableModle();
    // Ends the whole-table read (also the start-up panel's stop button).
    void finishTableRead();
    // The start-up read ends: its panel says whether the read was complete.
    void closeStartupRead(bool complete);
    // The transfer stop button: ends the transfer its text names.
    void on_pushButton_21_clicked();
    void hideTransferProgress();
    // A block answered through the hub: the step its packet carried and the first register
    // its request asked for.
    void hubBlockAnswered(int step, int firstRegister);
    // One block through the hub, when none is in flight.
    void readTableStepQueued();

    // The download of a workbook the user chooses, after the calibration check.
    void transferActionClick();
    // The factory initialisation table's download.
    void downloadInitTable();
    // False (with a message) when the workbook is unreadable or has no rows to download.
    // The rows of one worksheet: the first, or for the initialisation table the one its load
    // shows. Every row is checked first; a workbook with a row at fault loads nothing.
    bool loadDownloadWorkbook(const QString &path, bool initialisationTable = false);
    void startCalibrationRead();
    // The calibration read's tick (the configuration-write timer with flag 5).
    void sendCalibrationRead();
    void handleCalibrationReply(const QByteArray &reply);
    // Compares the drive's calibration value with the workbook's and starts the row writes.
    void startTableDownload(const QString &calibrationValue);
    // A hub reply while downloading, judged against the row's frame that went out.
    void handleTransferTable_to_dsp(const QByteArray &reply);
    // "是否保存EEPROM数据？" and, on "是", the EEPROM save (asked from the table window).
    void eepActionClick();

    void onHubReplyDispatched(const QByteArray &reply, bool tableRead);
    // The direct links' closing steps: a reply of `kind` to the calibration read, the table
    // read or the download.
    void onDirectReplyDispatched(int kind, const QByteArray &reply);
    // A direct link's answer to a request sent, after its dispatch, with the verdict on it:
    // the table read's block, the download's row and the calibration read each act on their
    // own request's answer; a download row's reply goes by that verdict.
    void takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool decoded,
                    bool confirmed);

public slots:
    void set_time2();
    void set_time4();

signals:
    // The transfer bar: its label, the stop button's text and the bar's range, shown at 0.
    void progressShown(const QString &label, const QString &stopText, int maximum);
    void progressChanged(int value);
    void progressHidden();
    // Every row was written and echoed.
    void downloadCompleted();

private:
    friend class LinkProbe;

    void readTableStepInTick();
    // The direct read's block (`block`), the download's row and the calibration read, once
    // their answer came and was dispatched (or none will).
    void readBlockAnswered(int block);
    void downloadRowAnsweredDirect();
    void calibrationReadAnswered();
    // Through the hub, the block after one just answered goes at once; the read's tick
    // starts again from it.
    void askNextBlockNow();
    // The block just asked for got no usable reply: asked again, or given up and named.
    void readBlockFailed();
    void handleTableReadReply(const QByteArray &reply);
    void placeReadValue(const QString &address, const QString &hex);
    void applyReadToMonitor();
    int tableStartAddress() const;
    // The start-up read's panel follows the read: the monitor shows it and the read is its.
    bool startupReadShown() const;
    // A direct-link exchange in which the link-failure handling ended the running transfer.
    void reportTransferCutByLink();
    bool downloadTableFile();
    // checkLinkBusy, and on the USB-SPI link also a table transfer already running.
    int checkDownloadBusy();
    // True (with a message) when the loaded workbook holds no current-calibration value and
    // the edition downloads none without one.
    bool refuseWithoutCalibration();
    void downloadTableStep();
    void stopDownload();
    // What a download cut short has written: how many rows, the first and the last, and the
    // one whose fate is unknown.
    QString downloadWrittenRows() const;
    // The reply to the row's write, confirmed or not.
    void downloadRowAnswered(bool echoed);
    // The row after one just echoed goes at once, on every link; the download's tick starts
    // again from it and only paces a row that went unanswered or was refused.
    void sendNextRowNow();
    void downloadRowRefused();
    void completeDownload();

    TableTransferHost &m_host;
    ParameterTable &m_table;
    const Edition &m_edition;
    QTimer *m_timer2 = nullptr;
    QTimer *m_timer4 = nullptr;
    bool m_isReadingTable = false;
    bool m_isDownloading = false;
    int m_progressMaximum = 1;
    int m_progressCount = 0;

    // The whole-table read.
    QString m_tableStartAdress;
    QString m_tableMaxAdress;
    int m_readCount = 0;
    int m_zhengshu = 0;
    int m_yushu = 0;
    int m_countRead = 0;
    int m_readBlockSize = 0;
    int m_readAddress = 0;
    bool m_lastReadBlock = false;
    bool m_readRequestSent = false;
    QString m_strData1;
    QString m_strData2;
    QString m_strData_Address;
    int m_strDataPending = 0;
    // Failed replies of the block in flight, and the registers of blocks given up.
    int m_readAttempts = 0;
    QStringList m_unreadRegisters;
    // Registers per full block on the link the read started on (16 hub, 12 USB, 4 USB-SPI).
    int m_readBlockFull = 16;
    // Replies the placement took: a direct-link step tells an unanswered block by it.
    int m_readRepliesTaken = 0;
    // The block's exchange moved the USB link's settling after a save: no fault of the
    // block's.
    bool m_blockTakenBySettling = false;
    // On a direct link: the read's block, the download's row, the calibration read is on the
    // line, unanswered; the transfer's tick sends nothing meanwhile. And the replies taken
    // before the block went out.
    bool m_readBlockOut = false;
    bool m_downloadRowOut = false;
    bool m_calibrationReadOut = false;
    int m_repliesBeforeBlock = 0;

    // The download and its calibration read.
    QStandardItemModel *m_downloadModel = nullptr;
    QString m_fileCalibrationValue;
    int m_calibrationReadCount = 0;
    int m_calibReplyCount = 0;
    bool m_calibDownloadStarted = false;
    QString m_calibReplyText;
    int m_downloadRow = 0;
    QString m_downloadAddress;
    // The row's frame that went out last: its reply is judged against it, and its refusals
    // are counted by the write ledger, as every writer's are.
    QByteArray m_downloadFrame;
    // The row's write is out and its answer not yet taken; a row the drive keeps refusing is
    // given up and named.
    bool m_downloadRowAwaited = false;
};
