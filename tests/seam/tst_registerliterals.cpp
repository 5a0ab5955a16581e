// Register numbers live in the edition profiles (console/editions/) and nowhere else in the
// console: the same number is another register in the other edition. A register literal is
// four hexadecimal digits 1000-12FF standing alone in a string (or in a form's text), or a
// 0x1000-0x12FF number anywhere but in a comment.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Findings still to be moved, as "path: literal" (path below the source tree). Empty: a
// finding is a failure.
const QStringList kAllowed = {};

// The lookarounds refuse a letter, digit or underscore on either side, so the four digits must
// stand alone: "10BA" matches, while "105A0001" and "06101C" do not. Digits of either case match,
// and the second digit, 0 to 2, sets the upper limit at 12FF.
const QRegularExpression &tokenInText()
{
    static const QRegularExpression re(QStringLiteral("(?<![0-9A-Za-z_])1[0-2][0-9A-Fa-f]{2}(?![0-9A-Za-z_])"));
    return re;
}

const QRegularExpression &hexNumber()
{
    // Zeros after the prefix are skipped, so 0x01005 is found like 0x1005. The lookahead turns
    // away longer numbers: 0x10480 has a further digit after 1048.
    static const QRegularExpression re(
        QStringLiteral("(?<![0-9A-Za-z_])0[xX]0*1[0-2][0-9A-Fa-f]{2}(?![0-9A-Za-z_])"));
    return re;
}

struct Finding
{
    // Counted from 1.
    int line;
    // Spelled as in the source, case and 0x prefix included.
    QString literal;
};

// Adds to what `out` already holds, so several searches can share one list. Every match gets the
// same `line`.
void findIn(const QString &text, const QRegularExpression &re, int line, QList<Finding> *out)
{
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext())
        out->append({line, it.next().captured()});
}

// C++ source: strings and character literals are searched for both forms, code for 0x
// numbers; comments are skipped.
QList<Finding> scanSource(const QString &text)
{
    QList<Finding> found;
    int line = 1;
    int i = 0;
    const int n = text.size();
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (text.midRef(i, 2) == QLatin1String("//")) {
            // The line break itself is left for the next round, which counts it.
            while (i < n && text.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (text.midRef(i, 2) == QLatin1String("/*")) {
            const int end = text.indexOf(QLatin1String("*/"), i + 2);
            // A comment that is never closed runs to the end of the text.
            const int stop = end < 0 ? n : end + 2;
            // Skipped line breaks still count, or every later finding would carry too low a line
            // number.
            line += text.midRef(i, stop - i).count(QLatin1Char('\n'));
            i = stop;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            // Only the quote that opened the literal ends it, so '"' does not start a string. A
            // backslash takes the next character with it, which keeps an escaped quote inside.
            // That double step can carry j to n + 1, hence the qMin below.
            while (j < n && text.at(j) != c && text.at(j) != QLatin1Char('\n'))
                j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
            // An escape ("\n") is no part of the token that follows it.
            static const QRegularExpression escape(QStringLiteral("\\\\."));
            // In "and\n1207" the letter n would touch the 1 and hide the register from the
            // lookbehind; two spaces in place of the escape let 1207 stand alone.
            const QString literal = text.mid(i + 1, qMin(j, n) - i - 1).replace(escape, QStringLiteral("  "));
            findIn(literal, tokenInText(), line, &found);
            // No literal is reported twice: in 0x1005 the x before the 1 keeps the bare-token
            // pattern from matching.
            findIn(literal, hexNumber(), line, &found);
            i = j + 1;
        } else if (isWord(c)) {
            int j = i;
            while (j < n && (isWord(text.at(j)) || text.at(j) == QLatin1Char('.')))
                ++j;
            // Only the 0x form counts in code, so the decimal 1000 and the name kReg1005 pass.
            findIn(text.mid(i, j - i), hexNumber(), line, &found);
            i = j;
        } else {
            ++i;
        }
    }
    return found;
}

// Designer form: the texts of its <string> elements, and 0x numbers anywhere.
QList<Finding> scanForm(const QString &text)
{
    // The non-greedy group keeps two string elements on one line apart.
    static const QRegularExpression stringElement(QStringLiteral("<string[^>]*>(.*?)</string>"));
    QList<Finding> found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int k = 0; k < lines.size(); ++k) {
        // Bare digits count only within these elements; a width of 1100 in the geometry is no
        // register.
        QRegularExpressionMatchIterator it = stringElement.globalMatch(lines.at(k));
        while (it.hasNext())
            findIn(it.next().captured(1), tokenInText(), k + 1, &found);
        findIn(lines.at(k), hexNumber(), k + 1, &found);
    }
    return found;
}

// Flattens findings to "line:literal", in the order found, for comparison with the expected lists
// in the data tables.
QStringList literals(const QList<Finding> &found)
{
    QStringList out;
    for (const Finding &f : found)
        out << QStringLiteral("%1:%2").arg(f.line).arg(f.literal);
    return out;
}

} // namespace

// The first two tests check the scanners on small samples; the last runs the same scanners over
// the console's sources.
class TestRegisterLiterals : public QObject
{
    Q_OBJECT

private slots:
    void sourceScan_data();
    void sourceScan();
    void formScan_data();
    void formScan();
    void consoleNamesNoRegister();
};

void TestRegisterLiterals::sourceScan_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("register in a string") << "f(QStringLiteral(\"10BA\"));" << QStringList{"1:10BA"};
    QTest::newRow("lower case") << "f(\"10ba\");" << QStringList{"1:10ba"};
    QTest::newRow("token among words") << "f(\"reg 1005 and\\n1207\");" << QStringList{"1:1005", "1:1207"};
    QTest::newRow("part of an echo text") << "f(\"06101C\", \"105A0001\");" << QStringList{};
    QTest::newRow("outside the range") << "f(\"0FFF\", \"1300\", \"500\", \"10000\");" << QStringList{};
    QTest::newRow("0x number in code") << "int a = 0x1048;\nint b = 0x12ff + 0X1000;"
                                       << QStringList{"1:0x1048", "2:0x12ff", "2:0X1000"};
    QTest::newRow("0x number in a string") << "f(\"range 0x1000--0x119C\");"
                                           << QStringList{"1:0x1000", "1:0x119C"};
    QTest::newRow("longer 0x numbers and other ranges") << "int a = 0x10480, b = 0x0FFF, c = 0x1300, d = 0x100u;"
                                                        << QStringList{};
    QTest::newRow("decimal numbers") << "int a = 1000, b = 1100;" << QStringList{};
    QTest::newRow("identifiers") << "int m_follow10E9 = kReg1005;" << QStringList{};
    QTest::newRow("comments") << "// \"1005\" 0x1005\n/* 0x1005\n\"1005\" */ int a = 0x1006;"
                              << QStringList{"3:0x1006"};
    // Were the escaped quote taken as the end of the string, 1005 would be read as a decimal
    // number in code and missed.
    QTest::newRow("escaped quote") << "f(\"a\\\"1005\");" << QStringList{"1:1005"};
    QTest::newRow("character literal") << "char c = '\"'; f(\"1005\");" << QStringList{"1:1005"};
}

void TestRegisterLiterals::sourceScan()
{
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    QCOMPARE(literals(scanSource(source)), found);
}

void TestRegisterLiterals::formScan_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("item text") << "<item>\n<property name=\"text\"><string>1000</string></property></item>"
                               << QStringList{"2:1000"};
    QTest::newRow("tool tip") << "<string>地址 10E4 的值</string>" << QStringList{"1:10E4"};
    QTest::newRow("geometry") << "<rect><x>1000</x><y>10</y><width>1100</width></rect>" << QStringList{};
    // Both searches see this text, yet exactly one finding is expected.
    QTest::newRow("0x number") << "<string notr=\"true\">0x1005</string>" << QStringList{"1:0x1005"};
}

void TestRegisterLiterals::formScan()
{
    QFETCH(QString, form);
    QFETCH(QStringList, found);
    QCOMPARE(literals(scanForm(form)), found);
}

void TestRegisterLiterals::consoleNamesNoRegister()
{
    const QDir source(QStringLiteral(SUITE_SOURCE_DIR));
    // The closing slash limits the exception to the folder itself, not to names that merely begin
    // the same way.
    const QString editions = QStringLiteral("console/editions/");
    QStringList findings;
    QStringList allowedSeen;
    int files = 0;
    QDirIterator it(source.filePath(QStringLiteral("console")), {"*.cpp", "*.h", "*.ui"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = source.relativeFilePath(path);
        if (relative.startsWith(editions))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(relative));
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        const QList<Finding> found = relative.endsWith(QLatin1String(".ui")) ? scanForm(text) : scanSource(text);
        for (const Finding &f : found) {
            // The key has no line number, so an allowed entry survives edits above it and covers
            // each occurrence of that literal in the file.
            const QString key = relative + QStringLiteral(": ") + f.literal;
            if (kAllowed.contains(key)) {
                allowedSeen << key;
                continue;
            }
            findings << QStringLiteral("%1:%2: register literal %3").arg(relative).arg(f.line).arg(f.literal);
        }
    }
    // With a wrong source folder nothing would be scanned and the test would pass with no
    // findings; the file count prevents that.
    QVERIFY2(files > 100, "the console's sources were not found");
    // An entry whose literal is no longer found fails the test, so the list cannot keep outdated
    // exceptions.
    for (const QString &entry : kAllowed)
        QVERIFY2(allowedSeen.contains(entry), qPrintable(QStringLiteral("allowed but gone: ") + entry));
    // Findings are gathered first and reported together, one per line, rather than stopping at the
    // first.
    QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("\n") + findings.join(QLatin1Char('\n'))));
}

// The tests use only text and files, so no application object is created.
QTEST_APPLESS_MAIN(TestRegisterLiterals)
#include "tst_registerliterals.moc"
