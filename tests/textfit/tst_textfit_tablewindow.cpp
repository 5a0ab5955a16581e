// The table window's texts all show whole under the suite's fonts, with each console's own
// form: the window as built, then with the description column and the back-end buttons shown.
#include "../monitor/windowtesthelpers.h"
#include "../support/tablecontrols.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "optiontext.h"
#include "ui_mainwindow.h"
#include "windowwalk.h"

#include <QCheckBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>

class TstTextFitTableWindow : public QObject
{
    Q_OBJECT
private slots:
    void formFontIsTheAliasedSong();
    void nothingCut();

private:
    ShippedTableFolder m_folder;
};

void TstTextFitTableWindow::formFontIsTheAliasedSong()
{
    textfit::verifyFormFont();
}

void TstTextFitTableWindow::nothingCut()
{
    g_485Address = QStringLiteral("01");
    StandaloneTableWindow windowHolder(Edition::current().defaultTableFile);
    MainWindow &window = *windowHolder;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window's own texts and every cell of every category, whichever the tree shows.
    auto cutNow = [&window] {
        QStringList cut = textfit::cutTexts(&window) + textfit::cutComboItems(&window);
        for (const QStandardItemModel *model : window.parameterTable().categoryModels())
            cut << textfit::cutCells(tableControl<QTableView>(&window, "m_tableView"), model);
        return cut;
    };
    QStringList cut = cutNow();
    window.receiveIslogin(true);
    QCheckBox *descriptions = tableControl<QCheckBox>(&window, "checkBox_2");
    QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
    QVERIFY(window.descriptionShown());
    cut << cutNow();
    // An option row's value, bit-choice and unit cells can come to show any line of their lists.
    QTableView *view = tableControl<QTableView>(&window, "m_tableView");
    const auto room = [view](int column) {
        return view->columnWidth(column) - 1
            - 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    };
    for (const OptionRowRecord &record : qAsConst(window.parameterTable().optionRecords())) {
        const QStandardItem *value = window.parameterTable().categoryModel(record.categoryIndex)->item(record.row, 2);
        const QFontMetrics metrics(value->font());
        const QMap<QString, QString> *lists[] = {&record.choiceMap, &record.bitChoiceMap, &record.unitMap};
        for (int k = 0; k < 3; ++k)
            for (const QString &line : *lists[k])
                if (metrics.horizontalAdvance(line) > room(2 + k))
                    cut << QStringLiteral("%1 choice \"%2\": needs %3, column %4 has %5")
                               .arg(record.address, line).arg(metrics.horizontalAdvance(line)).arg(2 + k).arg(room(2 + k));
    }
    // Switched off again, the columns take their plain widths back.
    QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
    QVERIFY(!window.descriptionShown());
    cut << cutNow();
    cut.removeDuplicates();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitTableWindow)
#include "tst_textfit_tablewindow.moc"
