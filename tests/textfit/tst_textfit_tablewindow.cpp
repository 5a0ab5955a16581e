// The table window's texts all show whole under the suite's fonts, with each console's own
// form: the window as built, then with the description column and the back-end buttons shown.
#include "../monitor/windowtesthelpers.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "windowwalk.h"

#include <QCheckBox>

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
    MainWindow window(nullptr, nullptr, Edition::current().defaultTableFile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList cut = textfit::cutTexts(&window);
    window.receiveIslogin(true);
    QCheckBox *descriptions = window.ui->checkBox_2;
    QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
    QVERIFY(window.m_isShowDescription);
    cut << textfit::cutTexts(&window);
    cut.removeDuplicates();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitTableWindow)
#include "tst_textfit_tablewindow.moc"
