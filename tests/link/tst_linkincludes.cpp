// The drive link never includes a window: no file in console/core/link includes a header
// under console/ that declares a widget class (directly or through another of our widget
// classes), nor a form header; the table window's are no exception. And no file outside the
// link names its timers, their flags, its link mode or its failure counter: windows use its API.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

// Qt's and Qwt's widget classes our classes derive from.
const QSet<QString> &widgetBases()
{
    static const QSet<QString> bases = {
        QStringLiteral("QWidget"), QStringLiteral("QDialog"), QStringLiteral("QMainWindow"),
        QStringLiteral("QFrame"), QStringLiteral("QLabel"), QStringLiteral("QAbstractSpinBox"),
        QStringLiteral("QSpinBox"), QStringLiteral("QDoubleSpinBox"), QStringLiteral("QLineEdit"),
        QStringLiteral("QAbstractButton"), QStringLiteral("QPushButton"), QStringLiteral("QToolButton"),
        QStringLiteral("QCheckBox"), QStringLiteral("QRadioButton"), QStringLiteral("QComboBox"),
        QStringLiteral("QProgressBar"), QStringLiteral("QAbstractScrollArea"), QStringLiteral("QScrollArea"),
        QStringLiteral("QAbstractItemView"), QStringLiteral("QTableView"), QStringLiteral("QTreeView"),
        QStringLiteral("QListView"), QStringLiteral("QTableWidget"), QStringLiteral("QTreeWidget"),
        QStringLiteral("QListWidget"), QStringLiteral("QHeaderView"), QStringLiteral("QTextEdit"),
        QStringLiteral("QPlainTextEdit"), QStringLiteral("QTextBrowser"), QStringLiteral("QGroupBox"),
        QStringLiteral("QTabWidget"), QStringLiteral("QStackedWidget"), QStringLiteral("QSplitter"),
        QStringLiteral("QMdiArea"), QStringLiteral("QMdiSubWindow"), QStringLiteral("QDockWidget"),
        QStringLiteral("QMenu"), QStringLiteral("QMenuBar"), QStringLiteral("QToolBar"),
        QStringLiteral("QStatusBar"), QStringLiteral("QAbstractSlider"), QStringLiteral("QSlider"),
        QStringLiteral("QDial"), QStringLiteral("QLCDNumber"), QStringLiteral("QMessageBox"),
        QStringLiteral("QFileDialog"), QStringLiteral("QInputDialog"), QStringLiteral("QWizard"),
        QStringLiteral("QwtPlot"), QStringLiteral("QwtPlotCanvas"), QStringLiteral("QwtAbstractSlider"),
        QStringLiteral("QwtKnob"), QStringLiteral("QwtWheel"), QStringLiteral("QwtDial"),
        QStringLiteral("QwtThermo"), QStringLiteral("QwtSlider"), QStringLiteral("QwtLegend"),
        QStringLiteral("QwtAbstractLegend"), QStringLiteral("QwtTextLabel"), QStringLiteral("QwtScaleWidget"),
    };
    return bases;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The classes a header declares with their base classes, comments left out.
QMap<QString, QStringList> declaredClasses(const QString &text)
{
    QString code = text;
    code.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                   QRegularExpression::DotMatchesEverythingOption));
    code.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
    static const QRegularExpression head(QStringLiteral(
        "\\b(?:class|struct)\\s+(?:[A-Z_][A-Z0-9_]*\\s+)?([A-Za-z_][\\w:]*)\\s*(?:final\\s*)?:\\s*([^{;]*)\\{"));
    static const QRegularExpression access(QStringLiteral("\\b(public|protected|private|virtual)\\b"));
    QMap<QString, QStringList> classes;
    auto it = head.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QStringList bases;
        for (QString base : m.captured(2).split(QLatin1Char(','))) {
            base.remove(access);
            base = base.section(QLatin1Char('<'), 0, 0).trimmed();
            base = base.section(QStringLiteral("::"), -1);
            if (!base.isEmpty())
                bases << base;
        }
        classes.insert(m.captured(1).section(QStringLiteral("::"), -1), bases);
    }
    return classes;
}

const QRegularExpression &includeLine()
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    return include;
}

// The quoted includes of a text, with their 1-based lines.
QList<QPair<int, QString>> quotedIncludes(const QString &text)
{
    QList<QPair<int, QString>> includes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = includeLine().match(lines.at(i));
        if (m.hasMatch())
            includes << qMakePair(i + 1, m.captured(1));
    }
    return includes;
}

struct Header
{
    QString path; // relative to the source root
    QStringList widgetClasses;
    QStringList includes;
};

// Every header under console/, with the widget classes it declares and what it includes; a
// class is a widget when one of its bases is, ours or Qt's.
class ConsoleHeaders
{
public:
    explicit ConsoleHeaders(const QString &root)
    {
        QMap<QString, QMap<QString, QStringList>> classesOf; // header -> class -> bases
        QDirIterator files(root + QStringLiteral("/console"), {QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString text = readText(path);
            const QString relative = QDir(root).relativeFilePath(path);
            classesOf.insert(relative, declaredClasses(text));
            Header header{relative, {}, {}};
            for (const auto &include : quotedIncludes(text))
                header.includes << include.second;
            m_byName.insert(QFileInfo(relative).fileName(), header);
        }
        QSet<QString> widgets = widgetBases();
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto &classes : classesOf) {
                for (auto c = classes.cbegin(); c != classes.cend(); ++c) {
                    if (widgets.contains(c.key()))
                        continue;
                    for (const QString &base : c.value()) {
                        if (widgets.contains(base)) {
                            widgets.insert(c.key());
                            grew = true;
                            break;
                        }
                    }
                }
            }
        }
        for (auto h = m_byName.begin(); h != m_byName.end(); ++h) {
            const QMap<QString, QStringList> classes = classesOf.value(h->path);
            for (auto c = classes.cbegin(); c != classes.cend(); ++c)
                if (widgets.contains(c.key()))
                    h->widgetClasses << c.key();
        }
    }

    // The headers under console/ an include names (none for Qt's or other folders').
    QList<Header> resolve(const QString &name) const
    {
        QList<Header> found;
        for (const Header &h : m_byName.values(QFileInfo(name).fileName()))
            if (h.path == name || h.path.endsWith(QLatin1Char('/') + name))
                found << h;
        return found;
    }

private:
    QMultiMap<QString, Header> m_byName;
};

// A widget reached from `header` through our headers: "<path>, which declares <classes>" with
// the headers passed on the way; empty when none.
QString widgetReached(const ConsoleHeaders &headers, const Header &header, QSet<QString> *seen)
{
    if (seen->contains(header.path))
        return QString();
    seen->insert(header.path);
    if (!header.widgetClasses.isEmpty())
        return QStringLiteral("%1, which declares %2")
            .arg(header.path, header.widgetClasses.join(QStringLiteral(", ")));
    for (const QString &name : header.includes) {
        for (const Header &next : headers.resolve(name)) {
            const QString found = widgetReached(headers, next, seen);
            if (!found.isEmpty())
                return header.path + QStringLiteral(" -> ") + found;
        }
    }
    return QString();
}

// "file:line: ..." for every include in console/core/link that reaches a widget header, or
// names a form.
QStringList windowIncludes(const QString &root)
{
    const ConsoleHeaders headers(root);
    QStringList paths;
    QDirIterator files(root + QStringLiteral("/console/core/link"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    paths.sort();
    QStringList found;
    for (const QString &path : paths) {
        const QString relative = QDir(root).relativeFilePath(path);
        for (const auto &include : quotedIncludes(readText(path))) {
            const QString &name = include.second;
            const QString where = QStringLiteral("%1:%2: includes ").arg(relative).arg(include.first);
            if (QFileInfo(name).fileName().startsWith(QLatin1String("ui_"))) {
                found << where + QStringLiteral("the form ") + name;
                continue;
            }
            for (const Header &header : headers.resolve(name)) {
                QSet<QString> seen;
                const QString widget = widgetReached(headers, header, &seen);
                if (!widget.isEmpty())
                    found << where + widget;
            }
        }
    }
    return found;
}

// "file:line: name" for every link timer, timer flag, link mode or failure counter named in code
// (not comments) under console/ outside console/core/link.
QStringList linkInternalsNamedOutside(const QString &root)
{
    static const QRegularExpression name(QStringLiteral(
        "\\b(m_timer\\d+(?:SendFlag)?|m_setTimer\\d+_\\w+|m_linkMode|m_tongXun)\\b"));
    const QString linkDir = root + QStringLiteral("/console/core/link/");
    QStringList paths;
    QDirIterator files(root + QStringLiteral("/console"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.startsWith(linkDir))
            paths << path;
    }
    paths.sort();
    QStringList found;
    for (const QString &path : paths) {
        QString code = readText(path);
        // Comments go, their line breaks stay, so that lines keep their numbers.
        static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"),
                                              QRegularExpression::DotMatchesEverythingOption);
        for (auto m = block.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch c = m.next();
            code.replace(c.capturedStart(), c.capturedLength(),
                         QString(c.captured().count(QLatin1Char('\n')), QLatin1Char('\n'))
                             .leftJustified(c.capturedLength(), QLatin1Char(' ')));
        }
        const QStringList lines = code.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = lines.at(i).section(QStringLiteral("//"), 0, 0);
            for (auto m = name.globalMatch(line); m.hasNext();)
                found << QStringLiteral("%1:%2: %3")
                             .arg(QDir(root).relativeFilePath(path))
                             .arg(i + 1)
                             .arg(m.next().captured(1));
        }
    }
    return found;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

class TestLinkIncludes : public QObject
{
    Q_OBJECT

private slots:
    void scannerFindsWindowIncludes_data();
    void scannerFindsWindowIncludes();
    void linkIncludesNoWindow();
    void scannerFindsLinkInternals_data();
    void scannerFindsLinkInternals();
    void windowsNameNoLinkInternals();
};

void TestLinkIncludes::scannerFindsWindowIncludes_data()
{
    QTest::addColumn<QByteArray>("include");
    QTest::addColumn<QString>("expected"); // empty: allowed

    const QString at3 = QStringLiteral("console/core/link/drivelink_x.cpp:3: includes ");
    QTest::newRow("dialog") << QByteArray("#include \"panel.h\"")
                            << at3 + QStringLiteral("console/monitor/panel.h, which declares Panel");
    QTest::newRow("derived from our widget, spaced")
        << QByteArray("#  include \"gauges/dial.h\"")
        << at3 + QStringLiteral("console/monitor/gauges/dial.h, which declares Dial");
    QTest::newRow("second base") << QByteArray("#include \"mixed.h\"")
                                 << at3 + QStringLiteral("console/wizard/mixed.h, which declares Mixed");
    QTest::newRow("through a data header")
        << QByteArray("#include \"wrapper.h\"")
        << at3 + QStringLiteral("console/core/wrapper.h -> console/monitor/panel.h, which declares Panel");
    QTest::newRow("another form") << QByteArray("#include \"ui_mainwindow1.h\"")
                                  << at3 + QStringLiteral("the form ui_mainwindow1.h");
    QTest::newRow("table window") << QByteArray("#include \"mainwindow.h\"")
                                  << at3 + QStringLiteral("console/table/mainwindow.h, which declares MainWindow");
    QTest::newRow("table form") << QByteArray("#include \"ui_mainwindow.h\"")
                                << at3 + QStringLiteral("the form ui_mainwindow.h");
    QTest::newRow("pure data") << QByteArray("#include \"samples.h\"") << QString();
    QTest::newRow("widget named in a comment only")
        << QByteArray("#include \"note.h\"") << QString();
    QTest::newRow("outside console") << QByteArray("#include \"modbus.h\"") << QString();
    QTest::newRow("commented out") << QByteArray("// #include \"panel.h\"") << QString();
}

void TestLinkIncludes::scannerFindsWindowIncludes()
{
    QFETCH(QByteArray, include);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const QMap<QString, QByteArray> tree = {
        {"console/table/mainwindow.h", "class MainWindow : public QMainWindow\n{\n};\n"},
        {"console/core/link/drivelink.h", "#include \"samples.h\"\nclass DriveLink : public QObject\n{\n};\n"},
        {"console/core/wrapper.h", "#include \"samples.h\"\n#include \"panel.h\"\nstruct Wrap {};\n"},
        {"console/monitor/panel.h", "#include <QDialog>\nclass Panel : public QDialog\n{\n};\n"},
        {"console/monitor/gauges/base.h", "class GaugeBase\n    : public QFrame\n{\n};\n"},
        {"console/monitor/gauges/dial.h", "class Dial final : public GaugeBase\n{\n};\n"},
        {"console/wizard/mixed.h", "class Mixed : public SomeLink, public QMainWindow {\n};\n"},
        {"console/scope/samples.h", "struct Samples : public Base\n{\n};\nclass QWidget;\n"},
        {"console/core/note.h", "// class Note : public QWidget, once\nclass Note : public QObject\n{\n};\n"},
        {"common/modbus.h", "class Bus : public QWidget\n{\n};\n"},
        {"console/core/link/drivelink_x.cpp", "// first\n#include \"drivelink.h\"\n" + include + "\n"},
    };
    for (auto f = tree.cbegin(); f != tree.cend(); ++f)
        QVERIFY(writeFile(root + QLatin1Char('/') + f.key(), f.value()));

    const QStringList found = windowIncludes(root);
    QCOMPARE(found, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TestLinkIncludes::linkIncludesNoWindow()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    QVERIFY2(QFileInfo(root + QStringLiteral("/console/table/mainwindow.h")).isFile(), qPrintable(root));
    const QStringList found = windowIncludes(root);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

void TestLinkIncludes::scannerFindsLinkInternals_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");

    const QString at = QStringLiteral("console/monitor/panel.cpp:2: ");
    QTest::newRow("timer") << QByteArray("void f()\n{ link->m_timer5->start(); }\n")
                           << QStringList{at + QStringLiteral("m_timer5")};
    QTest::newRow("timer flag and mode")
        << QByteArray("\nif (l->m_setTimer8_flag == 1 && l->m_linkMode == LinkPath::Usb) {}\n")
        << QStringList{at + QStringLiteral("m_setTimer8_flag"), at + QStringLiteral("m_linkMode")};
    QTest::newRow("send flag") << QByteArray("\nl->m_timer1SendFlag = 0;\n")
                               << QStringList{at + QStringLiteral("m_timer1SendFlag")};
    QTest::newRow("failure counter") << QByteArray("\nif (l->m_tongXun > 20) {}\n")
                                     << QStringList{at + QStringLiteral("m_tongXun")};
    QTest::newRow("line comment") << QByteArray("\nf(); // m_timer1 runs\n") << QStringList();
    QTest::newRow("block comment keeps lines")
        << QByteArray("/* m_timer1\n m_linkMode */ m_tongXun = 0;\n")
        << QStringList{QStringLiteral("console/monitor/panel.cpp:2: m_tongXun")};
    QTest::newRow("a window's own timer") << QByteArray("\nm_timer->start(); m_setOkTimer->stop();\n")
                                          << QStringList();
}

void TestLinkIncludes::scannerFindsLinkInternals()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + QStringLiteral("/console/monitor/panel.cpp"), code));
    QVERIFY(writeFile(root + QStringLiteral("/console/core/link/drivelink_x.cpp"),
                      "void g() { m_timer1->start(); m_linkMode = LinkPath::Hub; }\n"));
    QCOMPARE(linkInternalsNamedOutside(root), expected);
}

void TestLinkIncludes::windowsNameNoLinkInternals()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    QVERIFY2(QFileInfo(root + QStringLiteral("/console/core/link/drivelink.h")).isFile(), qPrintable(root));
    const QStringList found = linkInternalsNamedOutside(root);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLinkIncludes)
#include "tst_linkincludes.moc"
