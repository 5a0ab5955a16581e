// What the console saves is what it can load, download and compare again, end to end: drive-sim
// with a word of its own in every register the drive reports, the real hub, the whole console
// in this process; and a download of a workbook the user chooses leaves the table showing what
// the drive now holds. Run once per console against its own drive (tst_e2e --table-files).

#include "e2efixture.h"
#include "tablereadcheck.h"

#include "parametersheet.h"
#include "valueconversion.h"
#include "workbookreader.h"
#include "workbookupdater.h"

#include <QStandardItemModel>

using namespace tablereadcheck;

namespace {

bool is32(const QString &type)
{
    return type == QLatin1String("Uint32") || type == QLatin1String("Int32");
}

} // namespace

class TstE2eTableFiles : public QObject, public TableReadCheck
{
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<ShippedTableFolder>();
        startWithTableShown();
    }
    void cleanup()
    {
        stopConsole();
        m_folder.reset();
    }
    void savedTableLoadsDownloadsAndCompares();
    void downloadOfChosenFileShowsDriveValues();

private:
    // The user's download of the workbook at `path` through the file dialog; its questions
    // answered "是". What the console said, by the sink and in boxes.
    void download(const QString &path, QStringList *said);
    std::unique_ptr<ShippedTableFolder> m_folder;
};

void TstE2eTableFiles::download(const QString &path, QStringList *said)
{
    boxes.clear();
    ModalAnswerer answers;
    answers.saveAs = path;
    clickAction(table()->toolAction(MainWindow::ToolAction::Transfer));
    // A workbook the download refuses says so at once; one it takes is written row by row.
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(table()->link()) && !boxes.texts.isEmpty(), kLongWait);
    // The EEPROM question follows the closing message.
    if (boxes.texts.contains(QStringLiteral("已成功把参数表数据传送到驱动器内部！")))
        QTRY_VERIFY_WITH_TIMEOUT(!answers.boxes.isEmpty(), kLongWait);
    *said = boxes.texts;
    for (const SeenBox &box : answers.boxes)
        *said << box.text;
}

// Every register the drive reports holds a word with its top bit set (a real drive's electrical
// angle is almost never 0): the table the console shows is saved, opened again, downloaded and
// compared without a refusal, and the drive holds the words it reported.
void TstE2eTableFiles::savedTableLoadsDownloadsAndCompares()
{
    ParameterTable &t = table()->parameterTable();
    // The drive's reported registers: the table's read-only rows.
    QMap<QString, QString> words; // address -> four hex digits (two words for 32-bit rows)
    int i = 0;
    for (const QString &address : t.addresses()) {
        QStandardItemModel *model = t.modelOf(address);
        if (model->item(t.rowOf(address), ParameterTable::AccessCol)->text() != QStringLiteral("读"))
            continue;
        const int a = address.toInt(nullptr, 16);
        const QString low = hex4(0x8000 | (0x1357 + 0x0243 * i++));
        QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(address, low)), QStringLiteral("ok"));
        QString word = low;
        if (is32(t.typeOf(address))) {
            const QString high = hex4(0x8000 | (0x0A0B + 0x0111 * i++));
            QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(hex4(a + 1), high)), QStringLiteral("ok"));
            word = high + low;
        }
        words.insert(address, word);
    }
    QVERIFY(words.size() > 20);
    // The poll brings the electrical angle, then goes round once more.
    const QString angle = Edition::current().link.reg(linkprofile::Reg::ElectricalAngle);
    QVERIFY(words.contains(angle));
    const QString angleBefore = t.valueText(angle);
    QTRY_VERIFY_WITH_TIMEOUT(t.valueText(angle) != angleBefore, kLongWait);
    const int step = LinkProbe::pollStep(table()->link());
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::pollStep(table()->link()) != step, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::pollStep(table()->link()) == step, kLongWait);
    // The registers the poll brought, each now in its cell.
    auto shown = [&](const QString &address) {
        return t.registerHexToDisplay(t.modelOf(address), t.rowOf(address), words.value(address));
    };
    QStringList polled;
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        if (paramvalue::sameWord(t.typeOf(it.key()), t.displayMethodOf(it.key()), t.valueText(it.key()),
                                 shown(it.key())))
            polled << it.key();
    QVERIFY2(polled.size() > 10, qPrintable(polled.join(' ')));

    // Saved as a new workbook and opened again: it loads with no word against it.
    const QString saved = m_folder->path() + QStringLiteral("/saved.xlsx");
    {
        ModalAnswerer files;
        files.saveAs = saved;
        clickAction(table()->toolAction(MainWindow::ToolAction::Save));
        QCOMPARE(files.fileDialogs, 1);
    }
    QVERIFY(QFileInfo::exists(saved));
    boxes.clear();
    {
        ModalAnswerer files;
        files.saveAs = saved;
        clickAction(table()->toolAction(MainWindow::ToolAction::Read));
        QCOMPARE(files.fileDialogs, 1);
    }
    QVERIFY(table()->tableImported());
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("已成功将该EXCEL数据导入到参数表中！")});

    // Downloaded: every row goes out, and the drive holds the words it reported.
    QStringList said;
    download(saved, &said);
    QCOMPARE(said.join(QLatin1Char('|')), QStringLiteral("已成功把参数表数据传送到驱动器内部！|是否保存EEPROM数据？"));
    QStringList changed;
    for (const QString &address : qAsConst(polled)) {
        const QString word = words.value(address);
        const int a = address.toInt(nullptr, 16);
        QString now = reg(address);
        if (word.size() == 8)
            now = reg(hex4(a + 1)) + now;
        if (now != word)
            changed << QStringLiteral("%1=%2 (reported %3)").arg(address, now, word);
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(' ')));

    // Compared: nothing refused, no row differs.
    boxes.clear();
    {
        ModalAnswerer files;
        files.saveAs = saved;
        clickAction(table()->toolAction(MainWindow::ToolAction::Compare));
        QCOMPARE(files.fileDialogs, 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{QStringLiteral("已经所以匹配地址数据比较完成！")}, kLongWait);
    workbook::Reader reader;
    QVERIFY(reader.open(saved));
    QCOMPARE(t.differingAddresses(reader, 0), QStringList());
}

// A workbook chosen for the download without opening it: once the drive has taken its rows,
// the table shows them, and a later save stores them.
void TstE2eTableFiles::downloadOfChosenFileShowsDriveValues()
{
    ParameterTable &t = table()->parameterTable();
    // A plain decimal row no poll reads.
    const QString row = driveRegisters(DriveOnHub::oneMotor()).tableRow;
    QVERIFY(t.hasRegister(row));
    const QString before = t.valueText(row);
    const QString value = QString::number(before.toInt() + 1234);
    QCOMPARE(reg(row), hex4(before.toInt()));

    // The table as it stands, with that one value changed, in a workbook of the user's.
    const QString chosen = m_folder->path() + QStringLiteral("/chosen.xlsx");
    const QString fresh = m_folder->path() + QStringLiteral("/fresh.xlsx");
    QVERIFY(t.saveTableWorkbook(fresh));
    {
        workbook::Updater book;
        QVERIFY(book.open(fresh));
        int r = 2;
        while (book.reader().cell(0, r, paramsheet::AddressColumn) != row)
            ++r;
        book.setCell(0, r, paramsheet::ValueColumn, value);
        QVERIFY2(book.saveAs(chosen), qPrintable(book.errorString()));
    }
    QStringList said;
    download(chosen, &said);
    QCOMPARE(said.join(QLatin1Char('|')), QStringLiteral("已成功把参数表数据传送到驱动器内部！|是否保存EEPROM数据？"));
    QCOMPARE(reg(row), hex4(value.toInt()));
    QCOMPARE(t.valueText(row), value);

    // A save now stores what the drive holds.
    const QString saved = m_folder->path() + QStringLiteral("/after.xlsx");
    {
        ModalAnswerer files;
        files.saveAs = saved;
        clickAction(table()->toolAction(MainWindow::ToolAction::Save));
    }
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(saved), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.valueText(row), value);
}

int runTableFileTests(int argc, char **argv, bool single)
{
    // The program built without a console's profile runs the two-axis console's windows.
    Edition::setCurrent(single ? Edition::singleAxis() : Edition::dualAxis());
    TstE2eTableFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2etablefiles.moc"
