// The hub's texts all show whole under the fonts the suite sets up: main window, link status
// window, serial settings form and MODBUS mode dialog.
#include "../hub/enginefixture.h"
#include "mainwindow.h"
#include "tcpserver.h"
#include "windowwalk.h"

class TstTextFitHub : public QObject
{
    Q_OBJECT
private slots:
    void formFontIsTheAliasedSong();
    void nothingCut();
};

void TstTextFitHub::formFontIsTheAliasedSong()
{
    textfit::verifyFormFont();
}

void TstTextFitHub::nothingCut()
{
    fixture::clearStoredSettings();
    fixture::SparePort port;
    auto *window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QStringList cut = textfit::cutTextsInAllWindows();
    TcpServer *engine = window->m_engine;
    delete window;
    delete engine; // the window leaves its engine to the end of the process
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitHub)
#include "tst_textfit_hub.moc"
