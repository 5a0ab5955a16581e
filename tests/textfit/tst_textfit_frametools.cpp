// The frame tools' texts all show whole under the fonts the suite sets up, also with a frame
// built.
#include "mainwindow.h"
#include "windowwalk.h"

#include <QLineEdit>
#include <QPushButton>

// Opens the window once per kind, has it build a frame, then fails if any top-level window cuts a
// text. The kind reaches the test through a data column, which needs the enum declared as a
// metatype.
Q_DECLARE_METATYPE(MainWindow::Kind)

class TstTextFitFrameTools : public QObject
{
    Q_OBJECT
private slots:
    void formFontIsTheAliasedSong();
    void nothingCut_data();
    void nothingCut();
};

void TstTextFitFrameTools::formFontIsTheAliasedSong()
{
    textfit::verifyFormFont();
}

void TstTextFitFrameTools::nothingCut_data()
{
    QTest::addColumn<MainWindow::Kind>("kind");
    QTest::newRow("ascii") << MainWindow::Kind::Ascii;
    QTest::newRow("rtu") << MainWindow::Kind::Rtu;
}

void TstTextFitFrameTools::nothingCut()
{
    QFETCH(MainWindow::Kind, kind);
    MainWindow w(kind);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("pushButton_3")), Qt::LeftButton);
    // Without this check an empty field would leave the built frame's text unmeasured and the test
    // could still pass.
    QVERIFY(!w.findChild<QLineEdit *>(QStringLiteral("lineEdit_4"))->text().isEmpty());
    // Hidden top-level windows count too: each is shown, measured and hidden again.
    const QStringList cut = textfit::cutTextsInAllWindows();
    TEXTFIT_VERIFY_NOTHING_CUT(cut);
}

TEXTFIT_MAIN(TstTextFitFrameTools)
#include "tst_textfit_frametools.moc"
