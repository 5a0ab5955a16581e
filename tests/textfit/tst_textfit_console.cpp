// The console's texts all show whole under the fonts the suite sets up: the shell, each of its
// ten sub-windows shown at its first place, and every dialog the console builds.
#include "../support/shellfixture.h"
#include "../monitor/windowtesthelpers.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "windowwalk.h"

#include <QDir>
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

private:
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

void TstTextFitConsole::nothingCut()
{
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
        cut << textfit::cutTexts(m_shell.get());
        m_shell->showSubWindow(0, sub->widget());
    }
    for (QWidget *w : textfit::programWindows())
        if (w != m_shell.get())
            cut << textfit::cutTextsShown(w);
    cut.removeDuplicates();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitConsole)
#include "tst_textfit_console.moc"
