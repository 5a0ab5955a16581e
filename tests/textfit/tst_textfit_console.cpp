// The console's texts all show whole under the fonts the suite sets up, in the shell at its
// default size: each of its ten sub-windows shown at its first place lies whole inside the
// area, the wizard in both its layouts, the table window's cells in every view, and every
// dialog the console builds.
#include "../support/shellfixture.h"
#include "../support/tablecontrols.h"
#include "../monitor/windowtesthelpers.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "ui_wizardmainwindow.h"
#include "windowwalk.h"
#include "wizardmainwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QMdiArea>
#include <QMdiSubWindow>

class TstTextFitConsole : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formFontIsTheAliasedSong();
    void nothingCut();
    void wizardWholeInBothLayouts();
    void tableCellsWhole();

private:
    QMdiSubWindow *frameOf(QWidget *w) const;
    QStringList tableCellsCut() const;

    ShippedTableFolder m_folder;
    ShellFixture m_shell;
};

void TstTextFitConsole::init()
{
    QVERIFY(m_shell.start());
}

void TstTextFitConsole::cleanup()
{
    m_shell.reset();
}

void TstTextFitConsole::formFontIsTheAliasedSong()
{
    textfit::verifyFormFont();
}

QMdiSubWindow *TstTextFitConsole::frameOf(QWidget *w) const
{
    return qobject_cast<QMdiSubWindow *>(m_shell->findSubWindow(w));
}

void TstTextFitConsole::nothingCut()
{
    QCOMPARE(m_shell->size(), Edition::current().shellSize);
    QStringList cut;
    const QList<QMdiSubWindow *> subs = m_shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : subs)
        m_shell->showSubWindow(0, sub->widget());
    for (QMdiSubWindow *sub : subs) {
        // A window this console has not built yet never shows.
        if (!m_shell->isBuilt(sub->widget()))
            continue;
        m_shell->showSubWindow(1, sub->widget());
        const bool shown = QTest::qWaitFor([sub] { return sub->widget()->isVisible(); }, 5000);
        // A window the console has not built yet never shows.
        if (!shown && !Edition::current().unbuiltWindows.isEmpty())
            continue;
        QVERIFY(shown);
        cut << textfit::cutTexts(m_shell.get()) << textfit::cutComboItems(m_shell.get())
            << textfit::outsideArea(sub) << textfit::cutControls(m_shell.get());
        m_shell->showSubWindow(0, sub->widget());
    }
    for (QWidget *w : textfit::programWindows())
        if (w != m_shell.get())
            cut << textfit::cutTextsShown(w);
    cut.removeDuplicates();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

void TstTextFitConsole::wizardWholeInBothLayouts()
{
    WizardMainWindow *wizard = m_shell->m_monitor->m_MainWindow->wizardWindow();
    if (!m_shell->isBuilt(wizard))
        QSKIP("this console builds no wizard");
    QTest::mouseClick(m_shell->m_toolBar->widgetForAction(m_shell->m_wizardAction), Qt::LeftButton);
    QMdiSubWindow *frame = frameOf(wizard);
    QTRY_VERIFY(wizard->isVisible());
    QStringList cut = textfit::cutTexts(m_shell.get()) + textfit::outsideArea(frame) + textfit::cutControls(m_shell.get());
    // The confirmation page takes the wide layout.
    for (QGroupBox *page : wizard->ui->centralwidget->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
        page->hide();
    wizard->ui->groupBox_12->show();
    QTest::mouseClick(wizard->ui->pushButton_54, Qt::LeftButton);
    QTRY_VERIFY(wizard->ui->groupBox_9->isVisible());
    QVERIFY(frame->width() > 800);
    cut << textfit::cutTexts(m_shell.get()) << textfit::cutComboItems(m_shell.get()) << textfit::outsideArea(frame)
        << textfit::cutControls(m_shell.get());
    // The confirmation page's texts within what the frame shows of the wizard.
    const QRect page = wizard->ui->groupBox_9->geometry();
    const QRect shown = textfit::shownRect(wizard);
    if (!shown.contains(page))
        cut << QStringLiteral("confirmation page %1..%2 wide, the frame shows %3..%4")
                   .arg(page.left()).arg(page.right()).arg(shown.left()).arg(shown.right());
    cut.removeDuplicates();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

QStringList TstTextFitConsole::tableCellsCut() const
{
    MainWindow *table = m_shell->m_monitor->m_MainWindow;
    QStringList cut = textfit::cutTexts(m_shell.get());
    for (const QStandardItemModel *model : table->parameterTable().categoryModels())
        cut << textfit::cutCells(tableControl<QTableView>(table, "m_tableView"), model);
    return cut;
}

// The table window as the shell first shows it (not maximised), with the descriptions shown
// and hidden again, and after a workbook is opened: no name or value is cut.
void TstTextFitConsole::tableCellsWhole()
{
    MainWindow *table = m_shell->m_monitor->m_MainWindow;
    QTest::mouseClick(m_shell->m_toolBar->widgetForAction(m_shell->m_parameterAction), Qt::LeftButton);
    QTRY_VERIFY(table->isVisible());
    QVERIFY(!table->shownMaximized());
    QStringList cut = tableCellsCut() << textfit::outsideArea(frameOf(table));
    // Made narrower by its frame, as a user drags its edge: the view scrolls, no column is
    // squeezed below its texts.
    QMdiSubWindow *frame = frameOf(table);
    const QSize first = frame->size();
    const int narrower = table->width() - 150;
    frame->resize(first.width() - 150, first.height());
    QTRY_COMPARE(table->width(), narrower);
    for (const QStandardItemModel *model : table->parameterTable().categoryModels())
        cut << textfit::cutCells(tableControl<QTableView>(table, "m_tableView"), model);
    frame->resize(first);
    table->receiveIslogin(true);
    QCheckBox *descriptions = tableControl<QCheckBox>(table, "checkBox_2");
    QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
    QVERIFY(table->descriptionShown());
    cut << tableCellsCut();
    QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
    QVERIFY(!table->descriptionShown());
    cut << tableCellsCut();

    ModalAnswerer answerer;
    answerer.saveAs = m_folder.filePath(Edition::current().defaultTableFile);
    QTableView *view = tableControl<QTableView>(table, "m_tableView");
    QList<int> widths;
    for (int c = 0; c < 4; ++c)
        widths << view->columnWidth(c);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(answerer.fileDialogs, 1);
    QTRY_VERIFY(table->tableImported());
    cut << tableCellsCut();
    // The same table opened again: no column comes back narrower.
    for (int c = 0; c < 4; ++c)
        if (view->columnWidth(c) < widths.at(c))
            cut << QStringLiteral("column %1 went from %2 to %3 wide").arg(c).arg(widths.at(c)).arg(view->columnWidth(c));
    cut.removeDuplicates();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitConsole)
#include "tst_textfit_console.moc"
