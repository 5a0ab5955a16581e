// The hub's texts all show whole under the fonts the suite sets up: main window, link status
// window, serial settings form and MODBUS mode dialog.
#include "../hub/enginefixture.h"
#include "mainwindow.h"
#include "tcpserver.h"
#include "windowwalk.h"

#include <QPushButton>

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
    QStringList cut = textfit::cutTextsInAllWindows();
    // The windows the hub's two buttons open, where they open beside the hub as it starts.
    const QPoint start = window->pos();
    window->move(0, 0);
    QTRY_COMPARE(window->pos(), QPoint(0, 0));
    for (const char *button : {"pushButton_3", "pushButton_2"})
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
    for (QWidget *w : textfit::programWindows()) {
        if (!w->isVisible())
            continue;
        cut << textfit::cutTexts(w) << textfit::offScreen(w);
        if (!shots.isEmpty())
            w->grab().save(shots + QStringLiteral("/hub-") + w->metaObject()->className() + QStringLiteral(".png"));
    }
    window->move(start);
    TcpServer *engine = window->m_engine;
    delete window;
    delete engine; // the window leaves its engine to the end of the process
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitHub)
#include "tst_textfit_hub.moc"
