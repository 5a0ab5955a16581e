// The drive link never includes a window: no file in console/core/link includes a header
// under console/ that declares a widget class (directly or through another of our widget
// classes), nor a form header; the table window's are no exception. And no file outside the
// link names its timers, their flags, its link mode or its failure counter: windows use its API.
// Nor does product code or a test name a data member of the link's classes: tests go through
// their probe. And the probe gives views only: none of its accessors hands out a reference or a
// pointer to change, and no test writes through what one returns; a test that needs a state
// gets it from the link's API, a peer, or one of the probe's named set-ups.
// And the link's parts befriend no one but that probe: they talk through small interfaces and
// signals.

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
    // The seed of the widget search in ConsoleHeaders. A class of ours counts as a widget only
    // when its chain of bases ends at one of these names, so a Qt or Qwt widget class that is not
    // listed must be added here when something first derives from it.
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

// A file that cannot be opened reads as an empty text, in which the scanners find nothing. The
// tests on the real tree therefore first check that a known file exists. Text mode turns CRLF into
// LF, so splitting at '\n' leaves no stray '\r' behind.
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
    // Comments go first, so that a class or a base named only in prose is not taken for a
    // declaration. Line numbers are lost here, which is fine because this function reports none.
    code.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                   QRegularExpression::DotMatchesEverythingOption));
    code.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
    // The pattern needs a colon and then an opening brace before any semicolon. A forward
    // declaration such as `class QWidget;` and a class without bases do not match; neither can be
    // a widget by inheritance. One all-capitals word, such as an export macro, may stand between
    // the keyword and the name.
    static const QRegularExpression head(QStringLiteral(
        "\\b(?:class|struct)\\s+(?:[A-Z_][A-Z0-9_]*\\s+)?([A-Za-z_][\\w:]*)\\s*(?:final\\s*)?:\\s*([^{;]*)\\{"));
    static const QRegularExpression access(QStringLiteral("\\b(public|protected|private|virtual)\\b"));
    QMap<QString, QStringList> classes;
    auto it = head.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QStringList bases;
        // Each base is cut down to its bare name, because widgetBases() and the map's keys hold
        // bare names. `public ns::Gauge<int>` loses its access word, then everything from '<',
        // then the qualifier, and becomes `Gauge`.
        for (QString base : m.captured(2).split(QLatin1Char(','))) {
            base.remove(access);
            base = base.section(QLatin1Char('<'), 0, 0).trimmed();
            base = base.section(QStringLiteral("::"), -1);
            if (!base.isEmpty())
                bases << base;
        }
        // The class's own name loses its qualifier as well, so that it can match a base written
        // without one.
        classes.insert(m.captured(1).section(QStringLiteral("::"), -1), bases);
    }
    return classes;
}

// Matched against one line at a time. The '#' must be the first thing on the line apart from
// spaces, so an include behind `//` does not count, and only the quoted form is taken, which
// leaves out `<QDialog>` and its like.
const QRegularExpression &includeLine()
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    return include;
}

// The quoted includes of a text, with their 1-based lines.
QList<QPair<int, QString>> quotedIncludes(const QString &text)
{
    // The text is searched as it stands, comments included, so that the index of a line plus one
    // is its number in the file.
    QList<QPair<int, QString>> includes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = includeLine().match(lines.at(i));
        if (m.hasMatch())
            includes << qMakePair(i + 1, m.captured(1));
    }
    return includes;
}

// One header of the tree, as ConsoleHeaders keeps it and widgetReached() walks it.
struct Header
{
    QString path; // relative to the source root
    // Stays empty until all headers have been read, since a base may be declared in a header that
    // is read later.
    QStringList widgetClasses;
    // The names as written between the quotes, not yet matched to files; resolve() does that when
    // the chain is walked.
    QStringList includes;
};

// Every header under console/, with the widget classes it declares and what it includes; a
// class is a widget when one of its bases is, ours or Qt's.
class ConsoleHeaders
{
public:
    // Works in three steps: read every header, grow the set of widget names until nothing new
    // turns up, then note in each header which of its classes are in that set. The last step must
    // wait for the second, because one header's text alone does not tell whether its bases are
    // widgets.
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
            // A multi map keyed by the bare file name, so headers of the same name in different
            // folders are all kept. resolve() tells them apart by path.
            m_byName.insert(QFileInfo(relative).fileName(), header);
        }
        QSet<QString> widgets = widgetBases();
        // Repeats until a whole pass adds nothing, because a derived class may be visited before
        // its base. If A derives from B in the first header and B from QFrame in the second, the
        // first pass finds B and the second finds A. It ends because each further pass has added
        // at least one of a finite number of names.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto &classes : classesOf) {
                for (auto c = classes.cbegin(); c != classes.cend(); ++c) {
                    // Classes are known by bare name across the whole tree. If two headers declare
                    // the same name and one of them is a widget, both count as widgets.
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
        // The iterator is a mutable one, because the class list is filled in place in the stored
        // headers.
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
        // Looks up by file name first, then compares the path. "gauges/dial.h" finds
        // "console/monitor/gauges/dial.h"; the slash put before the name keeps a folder that
        // merely ends in "gauges" from matching. When several headers fit, all are returned, so
        // that a widget in any one of them is reported.
        QList<Header> found;
        for (const Header &h : m_byName.values(QFileInfo(name).fileName()))
            if (h.path == name || h.path.endsWith(QLatin1Char('/') + name))
                found << h;
        return found;
    }

private:
    // Bare file name to header. Filled by the constructor and not changed after it.
    QMultiMap<QString, Header> m_byName;
};

// A widget reached from `header` through our headers: "<path>, which declares <classes>" with
// the headers passed on the way; empty when none.
QString widgetReached(const ConsoleHeaders &headers, const Header &header, QSet<QString> *seen)
{
    // Headers may include each other, so a header already visited ends the walk here. Nothing is
    // missed by that: either it was searched without result, or its search is still going on
    // further up the call chain.
    if (seen->contains(header.path))
        return QString();
    seen->insert(header.path);
    // A header that declares a widget ends the chain. What it includes itself is not followed,
    // since the include is already in breach.
    if (!header.widgetClasses.isEmpty())
        return QStringLiteral("%1, which declares %2")
            .arg(header.path, header.widgetClasses.join(QStringLiteral(", ")));
    // Depth first, and the first widget found is enough. For a wrapper that includes samples.h and
    // then panel.h, the first branch returns empty and the second returns panel.h's text, to which
    // this level puts its own path and an arrow in front.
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
    // Built once for the whole scan, as it reads every header under console/.
    const ConsoleHeaders headers(root);
    QStringList paths;
    // No name filter here: whatever kind of file lies in the link's folder, its include lines are
    // checked.
    QDirIterator files(root + QStringLiteral("/console/core/link"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    // The directory iterator promises no order, so sorting keeps the report the same from run to
    // run and lets the tests compare whole lists.
    paths.sort();
    QStringList found;
    for (const QString &path : paths) {
        const QString relative = QDir(root).relativeFilePath(path);
        for (const auto &include : quotedIncludes(readText(path))) {
            const QString &name = include.second;
            const QString where = QStringLiteral("%1:%2: includes ").arg(relative).arg(include.first);
            // A form header is judged by its name alone, before any lookup, so it is reported even
            // when no such file lies under console/, where resolve() would find nothing.
            if (QFileInfo(name).fileName().startsWith(QLatin1String("ui_"))) {
                found << where + QStringLiteral("the form ") + name;
                continue;
            }
            for (const Header &header : headers.resolve(name)) {
                // A fresh set for each header looked at. With a shared one, the second include
                // that leads to the same window would go unreported.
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
    // The bare name is enough, with or without an object before it. The digits after `m_timer` and
    // `m_setTimer` are required, so a window may have its own `m_timer` or `m_setOkTimer`. The
    // word boundaries keep longer names that only contain one of these from matching.
    static const QRegularExpression name(QStringLiteral(
        "\\b(m_timer\\d+(?:SendFlag)?|m_setTimer\\d+_\\w+|m_linkMode|m_tongXun)\\b"));
    // The slash at the end matters: without it, a sibling folder whose name begins with "link"
    // would be left out of the scan too.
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
        // Each comment is replaced by text of equal length: its line breaks first, then spaces.
        // Equal length keeps the offsets of later matches right although `code` changes during the
        // loop, because the iterator still walks the text it was given. A 26-character comment
        // with one break becomes '\n' and 25 spaces, so what follows it stays on the same line.
        for (auto m = block.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch c = m.next();
            code.replace(c.capturedStart(), c.capturedLength(),
                         QString(c.captured().count(QLatin1Char('\n')), QLatin1Char('\n'))
                             .leftJustified(c.capturedLength(), QLatin1Char(' ')));
        }
        const QStringList lines = code.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            // Everything from the first `//` on is dropped. Block comments are gone by now, but
            // string literals are kept, so a name inside one is still reported.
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

// Comments and the text of string and character literals go, their line breaks stay, so
// that lines keep their numbers.
QString codeOnly(const QString &text)
{
    QString code = text;
    // Comments and literals are in one pattern because whichever starts first must win. The `//`
    // in a quoted address is then part of the string, and a quote inside a comment opens no
    // string. The escapes are matched in pairs, so `\"` does not end a literal early.
    static const QRegularExpression skipped(QStringLiteral(
        "/\\*.*?\\*/|//[^\\n]*|\"(?:\\\\.|[^\"\\\\\\n])*\"|'(?:\\\\.|[^'\\\\\\n])*'"),
        QRegularExpression::DotMatchesEverythingOption);
    // The matches run over `text` while `code` is changed, and each replacement is as long as what
    // it replaces, so an offset found in one is valid in the other. The callers depend on this to
    // turn a position into a line number.
    for (auto m = skipped.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch c = m.next();
        code.replace(c.capturedStart(), c.capturedLength(),
                     QString(c.captured().count(QLatin1Char('\n')), QLatin1Char('\n'))
                         .leftJustified(c.capturedLength(), QLatin1Char(' ')));
    }
    return code;
}

// The data members (our m_ names) the classes of a header declare: what stands at class level
// once function bodies, initialisers and nested classes' bodies are gone.
QSet<QString> declaredDataMembers(const QString &text)
{
    const QString code = codeOnly(text);
    // A semicolon or a round bracket before the brace rules a match out, so neither a forward
    // declaration nor `class QTimer *m_timer1 = nullptr;` opens a class. Nested classes match on
    // their own as the search goes on, so their members are collected in a pass of their own.
    static const QRegularExpression head(QStringLiteral("\\b(?:class|struct)\\s+[A-Za-z_][\\w:]*[^;{()]*\\{"));
    // The name must be the last thing in the declarator, apart from array bounds: `int
    // m_timeouts[7]` gives m_timeouts. The `$` keeps a name that is used inside the type or a
    // bound from being taken.
    static const QRegularExpression member(QStringLiteral("\\b(m_\\w+)\\s*(?:\\[[^\\]]*\\]\\s*)*$"));
    // Labels end in a colon, not a semicolon. Left in, they would be glued to the front of the
    // first declaration after them.
    static const QRegularExpression accessLabel(
        QStringLiteral("\\b(?:public|protected|private|signals|slots|Q_SIGNALS|Q_SLOTS)\\s*$"));
    QSet<QString> names;
    for (auto h = head.globalMatch(code); h.hasNext();) {
        const QRegularExpressionMatch m = h.next();
        // The class's own level: text at depth one, each statement ending at ';', a
        // label's ':' or a nested body.
        QString statement;
        // Starts at one because the match already took the class's opening brace. The loop ends
        // when the closing one brings it to zero, or at the end of the text.
        int depth = 1;
        for (int i = m.capturedEnd(); i < code.size() && depth > 0; ++i) {
            const QChar c = code.at(i);
            if (c == QLatin1Char('{')) {
                // The brace leaves an '=' in the statement, so that a braced initialiser is cut
                // off the same way as a plain one: `LinkPath m_linkMode{LinkPath::Hub}` is kept as
                // `LinkPath m_linkMode=`, and the part before '=' is the declarator. Deeper braces
                // add nothing.
                if (depth++ == 1)
                    statement += QLatin1Char('=');
                continue;
            }
            if (c == QLatin1Char('}')) {
                // A function's body ends its statement; an initialiser's does not.
                if (--depth == 1 && statement.section(QLatin1Char('='), 0, 0).contains(QLatin1Char('(')))
                    statement.clear();
                continue;
            }
            if (depth > 1)
                continue;
            if (c == QLatin1Char(';')) {
                // Only the part before '=' is looked at, so names used in an initialiser are not
                // taken for members. A round bracket there means a function, which is how `void
                // m_helper();` stays out although its name starts with m_.
                QString declarator = statement.section(QLatin1Char('='), 0, 0).trimmed();
                if (!declarator.contains(QLatin1Char('(')) && !declarator.startsWith(QLatin1String("using "))
                    && !declarator.startsWith(QLatin1String("friend "))) {
                    const QRegularExpressionMatch d = member.match(declarator);
                    if (d.hasMatch())
                        names.insert(d.captured(1));
                }
                statement.clear();
            } else if (c == QLatin1Char(':') && accessLabel.match(statement).hasMatch()) {
                // Only a colon that ends a label clears the statement. The colons of a qualified
                // type such as `std::atomic<int>` take the branch below and stay part of it.
                statement.clear();
            } else {
                statement += c;
            }
        }
    }
    return names;
}

// The matching files of a folder and its subfolders, sorted so that the reports keep one order. A
// folder that does not exist gives an empty list, not an error.
QStringList sourcesUnder(const QString &dir, const QStringList &patterns)
{
    QStringList paths;
    QDirIterator files(dir, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    paths.sort();
    return paths;
}

// "file:line: name" for every data member of the link's classes (the classes declared under
// console/core/link) that code outside the link names as a member, `x->m_name` or `x.m_name`:
// product code under console/ and the tests, except the probe that stands in for the link's
// friends. A name that classes elsewhere declare too (the table window's own table, the table
// core's maps) counts only when reached through a link, `...link()->m_name`.
QStringList linkMembersNamedOutside(const QString &root)
{
    const QString linkDir = root + QStringLiteral("/console/core/link/");
    const QString probe = root + QStringLiteral("/tests/support/linkprobe.h");
    // Two sets, because a member's name alone does not tell whose it is. The first holds what the
    // link's headers declare, the second what headers and sources elsewhere declare, and the
    // overlap gets the stricter search below.
    QSet<QString> linkMembers;
    QSet<QString> elsewhere;
    QStringList outside;
    for (const QString &top : {QStringLiteral("/console"), QStringLiteral("/tests")}) {
        for (const QString &path : sourcesUnder(root + top, {QStringLiteral("*.h"), QStringLiteral("*.cpp")})) {
            if (path.startsWith(linkDir)) {
                // Link sources are skipped whole: only headers supply member names, and the link
                // may use its own members.
                if (path.endsWith(QLatin1String(".h")))
                    linkMembers += declaredDataMembers(readText(path));
                continue;
            }
            // The probe's own declarations count here like those of others, but the probe is not
            // added to the files to be searched, since reaching into the link is its job.
            elsewhere += declaredDataMembers(readText(path));
            if (path != probe)
                outside << path;
        }
    }
    // Both sets must be complete before this split, so the files to search are only listed above
    // and read a second time below.
    QSet<QString> unique = linkMembers;
    unique -= elsewhere;
    const QSet<QString> shared = linkMembers - unique;
    // The names become the alternatives of a pattern. An empty set must give `(?!)`, which matches
    // nothing; an empty group would match after nearly any `->` or dot and report ordinary code.
    const auto alternation = [](const QSet<QString> &names) {
        QStringList sorted(names.cbegin(), names.cend());
        sorted.sort();
        return sorted.isEmpty() ? QStringLiteral("(?!)") : sorted.join(QLatin1Char('|'));
    };
    // The first group takes a name found only in the link, after `->` or a dot on any object. The
    // second takes a shared name only straight after `link()`. So `w->m_parameterTable` passes
    // when the window declares that name too, while `w->link()->m_parameterTable` is reported. A
    // bare `m_tongXun` has no object before it and is left to the class it stands in.
    const QRegularExpression named(QStringLiteral("(?:->|\\.)\\s*(%1)\\b|(?:->|\\.)\\s*link\\(\\)\\s*(?:->|\\.)\\s*(%2)\\b")
                                       .arg(alternation(unique), alternation(shared)));
    QStringList found;
    for (const QString &path : outside) {
        const QStringList lines = codeOnly(readText(path)).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            for (auto m = named.globalMatch(lines.at(i)); m.hasNext();) {
                const QRegularExpressionMatch hit = m.next();
                // Just one of the two groups takes part in a match, and the other is empty.
                found << QStringLiteral("%1:%2: %3")
                             .arg(QDir(root).relativeFilePath(path))
                             .arg(i + 1)
                             .arg(hit.captured(1).isEmpty() ? hit.captured(2) : hit.captured(1));
            }
        }
    }
    return found;
}

// "line: name" for every public static function of the probe (the LinkProbe class in `text`)
// whose return type hands out link state to be changed: a reference or pointer to non-const.
// Views return values, const references and pointers to const.
QStringList mutableProbeAccessors(const QString &text)
{
    // A small state machine over lines: wait for the class, follow its access labels, stop at its
    // end. It relies on the probe's layout, where a declaration starts with `static` on its own
    // line, with the return type, name and opening bracket all on that line.
    const QStringList lines = codeOnly(text).split(QLatin1Char('\n'));
    // No semicolon may follow on the line, so a forward declaration of the probe does not start
    // the scan.
    static const QRegularExpression classHead(QStringLiteral("\\bclass\\s+LinkProbe\\b[^;]*$"));
    static const QRegularExpression label(QStringLiteral("^\\s*(public|protected|private)\\s*:"));
    // The type is matched as short as possible, up to the first word that stands right before a
    // '('. For `static const Transport *&usbLink(DriveLink *link);` it is `const Transport *&` and
    // the name is usbLink. The parameters are never part of it, so their pointers do not count.
    static const QRegularExpression decl(QStringLiteral("^\\s*static\\s+(?:inline\\s+|constexpr\\s+)*(.*?)\\b(\\w+)\\s*\\("));
    QStringList found;
    bool inProbe = false;
    // False at first, as a class is private until a label says otherwise.
    bool isPublic = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!inProbe) {
            inProbe = classHead.match(line).hasMatch();
            continue;
        }
        // The closing brace must stand in the first column to end the class. Indented ones, of
        // nested types, do not end it, and classes after the probe are not looked at.
        if (line.startsWith(QLatin1String("};")))
            break;
        if (const QRegularExpressionMatch l = label.match(line); l.hasMatch()) {
            isPublic = l.captured(1) == QLatin1String("public");
            continue;
        }
        const QRegularExpressionMatch d = decl.match(line);
        if (!isPublic || !d.hasMatch())
            continue;
        QString type = d.captured(1).simplified();
        // Pointers inside template arguments count too. A `QList<QTimer *>` returned by value is
        // reported, since the caller could change the timers through the copy.
        const int indirections = type.count(QLatin1Char('*')) + type.count(QLatin1Char('&'));
        if (indirections == 0)
            continue;
        // One level, to const: `const T &`, `const T *`. `T &`, `T *`, `const T *&`,
        // `T *const` and the like all let the caller write.
        const bool view = indirections == 1 && type.startsWith(QLatin1String("const "))
            && !type.contains(QRegularExpression(QStringLiteral("[*&]\\s*const\\b")));
        if (!view)
            found << QStringLiteral("%1: %2").arg(i + 1).arg(d.captured(2));
    }
    return found;
}

// Where a chain on what a probe accessor returns changes it: a call of one of these, or any
// set...() call.
bool isWritingCall(const QString &name)
{
    // The check goes by name alone, because a text scan knows no types. A function that changes
    // state under a name neither listed here nor starting with "set" must be added to the list for
    // the scan to see it.
    static const QSet<QString> writers = {
        QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("append"), QStringLiteral("prepend"),
        QStringLiteral("clear"), QStringLiteral("insert"), QStringLiteral("remove"), QStringLiteral("removeFirst"),
        QStringLiteral("removeLast"), QStringLiteral("removeAt"), QStringLiteral("removeOne"),
        QStringLiteral("removeAll"), QStringLiteral("takeFirst"), QStringLiteral("takeLast"),
        QStringLiteral("takeAt"), QStringLiteral("push_back"), QStringLiteral("push_front"),
        QStringLiteral("pop_back"), QStringLiteral("pop_front"), QStringLiteral("emplace_back"),
        QStringLiteral("reset"), QStringLiteral("swap"), QStringLiteral("fill"), QStringLiteral("resize"),
    };
    // A capital or an underscore must follow, so setInterval counts as a setter while a reader
    // called `settings` does not.
    static const QRegularExpression setter(QStringLiteral("^set[A-Z_]"));
    return writers.contains(name) || setter.match(name).hasMatch();
}

// The index just past the bracket that closes the one at `open` ('(' or '['), or -1.
int pastClosing(const QString &code, int open)
{
    // The caller must point at a '(' or '['; any other character would be treated as '['. The text
    // must have been through codeOnly(), or brackets inside strings and comments would upset the
    // count.
    const QChar opening = code.at(open);
    const QChar closing = opening == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
    // Only brackets of the opening kind are counted. In `(f(link, 2)) += 3` the depth goes 1, 2,
    // 1, 0, and the result is the index of the space before `+=`.
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        if (code.at(i) == opening)
            ++depth;
        else if (code.at(i) == closing && --depth == 0)
            return i + 1;
    }
    return -1;
}

// Line breaks are space too, so a chain spread over several lines is followed. At the end of the
// text it returns the size, which callers must check before they read a character.
int skipSpace(const QString &code, int at)
{
    while (at < code.size() && code.at(at).isSpace())
        ++at;
    return at;
}

// "file:line: name" for every place in the test sources under `root`/tests that writes link
// state through what a probe accessor returns: assigns to it (=, compound assignment, ++ or
// --, also through [..] or a member), or calls on it, or on what a chain of calls on it
// returns, a function that changes it (start, stop, setInterval, append, clear, reset...).
// The probe itself is left out: its named set-ups are where state is set.
QStringList probeWritesIn(const QString &root)
{
    const QString probe = root + QStringLiteral("/tests/support/linkprobe.h");
    // The match ends with the opening bracket, so the position just before its end can be handed
    // to pastClosing(). A call nested in another's arguments is found as well, because the search
    // goes on right behind that bracket.
    static const QRegularExpression call(QStringLiteral("\\bLinkProbe\\s*::\\s*(\\w+)\\s*\\("));
    // Matched at an offset, anchored there.
    static const QRegularExpression member(QStringLiteral("(?:->|\\.)\\s*(\\w+)\\s*"));
    // `=(?!=)` takes an assignment but not `==`. Other comparisons begin with a character that no
    // alternative starts with, and since the match is anchored they are not found further on
    // either.
    static const QRegularExpression assignment(
        QStringLiteral("(?:=(?!=)|\\+=|-=|\\*=|/=|%=|\\|=|&=|\\^=|<<=|>>=|\\+\\+|--)"));
    QStringList found;
    // The benchmarks drive the link through the same probe.
    QStringList sources;
    for (const QString &dir : {QStringLiteral("/tests"), QStringLiteral("/bench")})
        sources << sourcesUnder(root + dir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")});
    for (const QString &path : sources) {
        if (path == probe)
            continue;
        const QString code = codeOnly(readText(path));
        for (auto m = call.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            // A prefix operator stands before the call, where the walk to the right would not see
            // it, so it is checked first.
            const QString before = code.left(hit.capturedStart()).trimmed();
            bool writes = before.endsWith(QLatin1String("++")) || before.endsWith(QLatin1String("--"));
            int at = pastClosing(code, hit.capturedEnd() - 1);
            // Each round takes one link of the chain: an index, a member or a call. What is
            // neither ends the walk and is tested as an assignment. For
            // `hubClient(link)->resendTimer()->stop()` the first round passes resendTimer() and
            // the second meets stop, a write. An unclosed bracket makes the position -1, which
            // ends the loop without a finding.
            while (!writes && at > 0) {
                at = skipSpace(code, at);
                if (at < code.size() && code.at(at) == QLatin1Char('[')) {
                    at = pastClosing(code, at);
                    continue;
                }
                const QRegularExpressionMatch next = member.match(code, at, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::AnchoredMatchOption);
                if (next.hasMatch()) {
                    at = next.capturedEnd();
                    // A member without a bracket is a field. The walk goes on behind it, so
                    // `->m_flag = 1` reaches the assignment test in the next round.
                    if (at < code.size() && code.at(at) == QLatin1Char('(')) {
                        if (isWritingCall(next.captured(1)))
                            writes = true;
                        at = pastClosing(code, at);
                    }
                    continue;
                }
                // Nothing else can follow in the chain, so this test decides: an assignment
                // operator here means a write, while a semicolon, a comma or a closing bracket
                // means the value was only read.
                writes = assignment.match(code, at, QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchoredMatchOption)
                             .hasMatch();
                break;
            }
            if (writes)
                found << QStringLiteral("%1:%2: %3")
                             .arg(QDir(root).relativeFilePath(path))
                             .arg(code.left(hit.capturedStart()).count(QLatin1Char('\n')) + 1)
                             .arg(hit.captured(1));
        }
    }
    return found;
}

// "file:line: friend name" for every friend a header or source under console/core/link
// declares, other than the test probe: a class, or the function a friend function names.
QStringList friendsOtherThanTheProbe(const QString &root)
{
    // Takes all up to the semicolon or to the body of a friend defined in place, over line breaks
    // too. The boundaries around the word keep `friendly` and `m_friends` out.
    static const QRegularExpression declaration(QStringLiteral("\\bfriend\\b([^;{]*)"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList found;
    for (const QString &path : sourcesUnder(root + QStringLiteral("/console/core/link"),
                                            {QStringLiteral("*.h"), QStringLiteral("*.cpp")})) {
        const QString code = codeOnly(readText(path));
        for (auto m = declaration.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            // The name is what stands last once parameters are gone. `bool operator==(const Part
            // &a, const Part &b)` becomes `bool operator==` and then `operator==`; `class
            // DriveLink` becomes `DriveLink`.
            QString name = hit.captured(1).simplified();
            const int paren = name.indexOf(QLatin1Char('('));
            if (paren >= 0)
                name = name.left(paren).trimmed();
            name = name.section(space, -1);
            if (name.startsWith(QLatin1String("::")))
                name = name.mid(2);
            // Compared after a leading `::` is removed, so both spellings of the probe pass. The
            // comparison is exact, so a class whose name only contains this one is still reported.
            if (name == QLatin1String("LinkProbe"))
                continue;
            found << QStringLiteral("%1:%2: friend %3")
                         .arg(QDir(root).relativeFilePath(path))
                         .arg(code.left(hit.capturedStart()).count(QLatin1Char('\n')) + 1)
                         .arg(name);
        }
    }
    return found;
}

// "file:line: text" for every place a sender under console/core/link asks for the link mode or
// compares with one. Only the link that owns the ways (drivelink*), the direct links' owner
// and the transports themselves know which way is in use; the senders read its traits.
QStringList linkModeBranches(const QString &root)
{
    // Goes by file name, wherever the file lies below the link's folder. Only the drivelink and
    // directlinks entries allow a suffix, as in drivelink_poll.cpp; the others must match whole. A
    // new transport's files must be added here before they may ask for the way.
    static const QRegularExpression owner(QStringLiteral(
        "^(drivelink\\w*|directlinks\\w*|directlink|linktransport|hubtransport|hubpump|tcpclient|usblink|"
        "usbtransport|spitransport|linkpath)\\.(h|cpp)$"));
    // Four forms count: the call without arguments, a way on the right of `==` or `!=`, a way on
    // the left, and a case label. A way passed as an argument or assigned with a single `=` is not
    // a decision and passes. `linkPath() == LinkPath::Usb` gives two findings, one for the call
    // and one for the comparison.
    static const QRegularExpression branch(QStringLiteral(
        "\\blinkPath\\s*\\(\\s*\\)|[!=]=\\s*LinkPath\\s*::|\\bLinkPath\\s*::\\s*\\w+\\s*[!=]=|\\bcase\\s+LinkPath\\s*::"));
    QStringList found;
    for (const QString &path : sourcesUnder(root + QStringLiteral("/console/core/link"),
                                            {QStringLiteral("*.h"), QStringLiteral("*.cpp")})) {
        if (owner.match(QFileInfo(path).fileName()).hasMatch())
            continue;
        const QString code = codeOnly(readText(path));
        // The search runs over the whole text, not line by line, so a comparison broken over lines
        // is found. It is reported at the line where the match starts, with its breaks folded into
        // single spaces.
        for (auto m = branch.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            found << QStringLiteral("%1:%2: %3")
                         .arg(QDir(root).relativeFilePath(path))
                         .arg(code.left(hit.capturedStart()).count(QLatin1Char('\n')) + 1)
                         .arg(hit.captured(0).simplified());
        }
    }
    return found;
}

// Creates the missing folders first, so a tree can be given as bare paths. The file is closed, and
// so flushed, when the function returns, before a scanner reads it. An existing file is replaced.
// No text mode, so line breaks reach the disk as given.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// Each rule has a pair of tests. The scanner test runs the search on a small made-up tree with
// known answers, and the other runs it on the real sources and wants an empty result. The second
// means little without the first, since a broken pattern finds nothing as well. Qt ties each
// `_data` slot to its test by name, so the two must be renamed together.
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
    void scannerFindsLinkMembers_data();
    void scannerFindsLinkMembers();
    void noCodeOutsideTheLinkNamesItsMembers();
    void scannerFindsMutableProbeAccessors_data();
    void scannerFindsMutableProbeAccessors();
    void probeGivesViewsOnly();
    void scannerFindsProbeWrites_data();
    void scannerFindsProbeWrites();
    void noTestWritesThroughTheProbe();
    void scannerFindsFriends_data();
    void scannerFindsFriends();
    void linkPartsBefriendOnlyTheProbe();
    void scannerFindsLinkModeBranches_data();
    void scannerFindsLinkModeBranches();
    void sendersReadTheWaysTraits();
};

void TestLinkIncludes::scannerFindsWindowIncludes_data()
{
    QTest::addColumn<QByteArray>("include");
    QTest::addColumn<QString>("expected"); // empty: allowed

    const QString at3 = QStringLiteral("console/core/link/drivelink_x.cpp:3: includes ");
    QTest::newRow("dialog") << QByteArray("#include \"panel.h\"")
                            << at3 + QStringLiteral("console/monitor/panel.h, which declares Panel");
    // Dial derives from GaugeBase, which another header derives from QFrame, so this row needs the
    // search through our own classes as well as the tolerant include pattern.
    QTest::newRow("derived from our widget, spaced")
        << QByteArray("#  include \"gauges/dial.h\"")
        << at3 + QStringLiteral("console/monitor/gauges/dial.h, which declares Dial");
    QTest::newRow("second base") << QByteArray("#include \"mixed.h\"")
                                 << at3 + QStringLiteral("console/wizard/mixed.h, which declares Mixed");
    // wrapper.h includes samples.h first. The expected text shows that a branch without a window
    // leaves no trace in the reported chain.
    QTest::newRow("through a data header")
        << QByteArray("#include \"wrapper.h\"")
        << at3 + QStringLiteral("console/core/wrapper.h -> console/monitor/panel.h, which declares Panel");
    QTest::newRow("another form") << QByteArray("#include \"ui_mainwindow1.h\"")
                                  << at3 + QStringLiteral("the form ui_mainwindow1.h");
    QTest::newRow("table window") << QByteArray("#include \"mainwindow.h\"")
                                  << at3 + QStringLiteral("console/table/mainwindow.h, which declares MainWindow");
    QTest::newRow("table form") << QByteArray("#include \"ui_mainwindow.h\"")
                                << at3 + QStringLiteral("the form ui_mainwindow.h");
    // samples.h has a class with a base and a forward declaration of QWidget, and neither may make
    // it a window.
    QTest::newRow("pure data") << QByteArray("#include \"samples.h\"") << QString();
    QTest::newRow("widget named in a comment only")
        << QByteArray("#include \"note.h\"") << QString();
    // modbus.h in the tree does derive a class from QWidget, but it lies outside console/, so the
    // include must not resolve to it.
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
    // The headers are the same for every row; only the last line of drivelink_x.cpp changes. Its
    // include of drivelink.h also checks that the link's own header, derived from QObject, is no
    // finding.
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
    // The whole list is compared, so a finding too many fails the row just as a missing one does.
    QCOMPARE(found, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TestLinkIncludes::linkIncludesNoWindow()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    // Without this check, a wrong root would give no files, no findings and a passing test.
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
    // Two names on one line give two findings, in the order they stand.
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
    // The second file uses the same names inside the link's folder, so each row also checks that
    // the link may name its own members.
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

void TestLinkIncludes::scannerFindsLinkMembers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");

    const QString test = QStringLiteral("tests/link/tst_x.cpp");
    const QString panel = QStringLiteral("console/monitor/panel.cpp");
    QTest::newRow("test sets a link member")
        << test << QByteArray("void f()\n{ w->link()->m_tongXun = 3; }\n")
        << QStringList{test + QStringLiteral(":2: m_tongXun")};
    QTest::newRow("window reads one through an object")
        << panel << QByteArray("\nif (l.m_timer1 && l.m_linkMode == 2) {}\n")
        << QStringList{panel + QStringLiteral(":2: m_timer1"), panel + QStringLiteral(":2: m_linkMode")};
    // m_isOpen is declared in canstream.h, not in drivelink.h, so the members of all the link's
    // headers must be collected.
    QTest::newRow("a part's member") << test << QByteArray("\n\nQVERIFY(can->m_isOpen);\n")
                                     << QStringList{test + QStringLiteral(":3: m_isOpen")};
    QTest::newRow("array member") << test << QByteArray("\nl->m_timeouts[0] = 5;\n")
                                  << QStringList{test + QStringLiteral(":2: m_timeouts")};
    // MainWindow in the tree declares m_parameterTable too, which makes the name a shared one.
    // This row and the next check both sides of that: reported behind link(), allowed on the
    // window.
    QTest::newRow("shared name through the link")
        << test << QByteArray("\nw->link()->m_parameterTable.clear();\n")
        << QStringList{test + QStringLiteral(":2: m_parameterTable")};
    QTest::newRow("the window's own table") << panel << QByteArray("\nw->m_parameterTable.clear();\n")
                                            << QStringList();
    QTest::newRow("the probe") << QStringLiteral("tests/support/linkprobe.h")
                               << QByteArray("\nreturn link->m_tongXun;\n") << QStringList();
    QTest::newRow("the link itself") << QStringLiteral("console/core/link/drivelink_x.cpp")
                                     << QByteArray("\nother.m_tongXun = m_tongXun;\n") << QStringList();
    // No object stands before these names, so they belong to the class that uses them.
    QTest::newRow("a class's own same name") << test << QByteArray("\nm_tongXun = 0; m_timer1->stop();\n")
                                             << QStringList();
    QTest::newRow("comment and text")
        << test << QByteArray("// l->m_tongXun\nf(\"l->m_tongXun\"); /* l.m_timer1 */\n") << QStringList();
    QTest::newRow("a function, not a member") << test << QByteArray("\nl->m_helper();\n") << QStringList();
}

void TestLinkIncludes::scannerFindsLinkMembers()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // The declarations cover the forms the member parser must get through: an inline body before a
    // label, a reference, plain and braced initialisers, an array with bounds, a type with `class`
    // in front, and a nested struct before the member that follows it.
    const QMap<QString, QByteArray> tree = {
        {"console/core/link/drivelink.h",
         "class DriveLink : public QObject\n{\npublic:\n    int count() const { return m_count; }\n"
         "    void m_helper();\nprivate:\n    ParameterTable &m_parameterTable;\n    int m_tongXun = 1000;\n"
         "    int m_timeouts[7] = {55, 65};\n    class QTimer *m_timer1 = nullptr;\n"
         "    LinkPath m_linkMode{LinkPath::Hub};\n};\n"},
        {"console/core/link/canstream.h",
         "struct CanSettings\n{\n    int bitRate = 0;\n};\nclass CanStream\n{\n    struct Slot\n    {\n"
         "        int m_slot = 0;\n    };\n    std::atomic<int> m_isOpen{0};\n};\n"},
        {"console/table/mainwindow.h", "class MainWindow : public QMainWindow\n{\npublic:\n"
                                       "    ParameterTable &m_parameterTable;\n};\n"},
    };
    for (auto f = tree.cbegin(); f != tree.cend(); ++f)
        QVERIFY(writeFile(root + QLatin1Char('/') + f.key(), f.value()));
    QVERIFY(writeFile(root + QLatin1Char('/') + file, code));
    QCOMPARE(linkMembersNamedOutside(root), expected);
}

void TestLinkIncludes::noCodeOutsideTheLinkNamesItsMembers()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    QVERIFY2(QFileInfo(root + QStringLiteral("/tests/support/linkprobe.h")).isFile(), qPrintable(root));
    const QStringList found = linkMembersNamedOutside(root);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

void TestLinkIncludes::scannerFindsMutableProbeAccessors_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QStringList>("expected");
    // The parameter type lets the rows give a braced list, even an empty one, which `<<` would not
    // take.
    const auto row = [](const char *name, const char *declaration, const QStringList &expected) {
        QTest::newRow(name) << QByteArray(declaration) << expected;
    };
    row("reference", "static int &failureCount(DriveLink *link) { return link->m_tongXun; }",
        {QStringLiteral("5: failureCount")});
    row("pointer", "static QTimer *pollTimer(DriveLink *link) { return link->m_timer1; }",
        {QStringLiteral("5: pollTimer")});
    row("array", "static int *replyTimeouts(DriveLink *link) { return link->m_replyTimeouts; }",
        {QStringLiteral("5: replyTimeouts")});
    // The pointer is to const, but the reference lets the caller put another pointer in its place,
    // so two levels are never a view.
    row("reference to a pointer", "static const Transport *&usbLink(DriveLink *link);",
        {QStringLiteral("5: usbLink")});
    row("const pointer to non-const", "static QTimer *const pollTimer(DriveLink *link);",
        {QStringLiteral("5: pollTimer")});
    row("template", "static QList<Command> &backlog(const DriveLink *link);", {QStringLiteral("5: backlog")});
    row("value", "static int failureCount(const DriveLink *link) { return link->m_tongXun; }", {});
    row("pointer to const", "static const QTimer *pollTimer(const DriveLink *link);", {});
    row("const reference", "static const QList<Command> &backlog(const DriveLink *link);", {});
    // A set-up returns nothing to write through. The braces and the assignment in its body do not
    // matter, as only the return type is judged.
    row("named set-up", "static void linkBroken(DriveLink *link) { link->m_tongXun = 20; }", {});
    row("parameters are no return", "static void setAdapter(CanStream *can, std::unique_ptr<A> a);", {});
}

void TestLinkIncludes::scannerFindsMutableProbeAccessors()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QStringList, expected);
    // The declaration stands on line 5; the private helpers and other classes are no views.
    const QString text = QString::fromUtf8("#pragma once\nclass LinkProbe\n{\npublic:\n    " + declaration
                                           + "\n    // static int &inAComment(DriveLink *link);\n"
                                             "private:\n    static CommandQueue *queue(DriveLink *link);\n};\n"
                                             "struct Other\n{\npublic:\n    static int &elsewhere();\n};\n");
    // The helper behind `private:` and the function in the other struct both return something to
    // change, so a finding beyond the row's own would show that labels or the end of the class
    // were missed.
    QCOMPARE(mutableProbeAccessors(text), expected);
}

void TestLinkIncludes::probeGivesViewsOnly()
{
    const QString path = QStringLiteral(SUITE_SOURCE_DIR "/tests/support/linkprobe.h");
    const QString text = readText(path);
    // An unreadable file, or a probe that is no longer declared with `class`, would give no
    // findings. This makes either fail.
    QVERIFY2(text.contains(QLatin1String("class LinkProbe")), qPrintable(path));
    const QStringList found = mutableProbeAccessors(text);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

void TestLinkIncludes::scannerFindsProbeWrites_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    const QString at = QStringLiteral("tests/link/tst_x.cpp:2: ");
    const auto row = [](const char *name, const char *code, const QStringList &expected) {
        QTest::newRow(name) << QByteArray(code) << expected;
    };
    row("assignment", "\nLinkProbe::failureCount(link) = 20;\n", {at + QStringLiteral("failureCount")});
    // Reported at the line where the call starts, not where the '=' stands.
    row("assignment over lines", "\nLinkProbe::readingTable(\n    window->link())\n    = true;\n",
        {at + QStringLiteral("readingTable")});
    row("compound", "\nLinkProbe::failureCount(f(link, 2)) += 3;\n", {at + QStringLiteral("failureCount")});
    row("increment after", "\nLinkProbe::pollStep(link)++;\n", {at + QStringLiteral("pollStep")});
    row("increment before", "\n++LinkProbe::pollStep(link);\n", {at + QStringLiteral("pollStep")});
    row("element", "\nLinkProbe::replyTimeouts(link)[6] = 20;\n", {at + QStringLiteral("replyTimeouts")});
    row("timer stopped", "\nLinkProbe::pollTimer(link)->stop(); // by hand\n", {at + QStringLiteral("pollTimer")});
    row("timer restarted", "\nLinkProbe::writeTimer(link, 5)->start(1000);\n", {at + QStringLiteral("writeTimer")});
    row("interval", "\nLinkProbe::readTimer(link)->setInterval(60000);\n", {at + QStringLiteral("readTimer")});
    // The report names the probe's accessor at the head of the chain, hubClient, not the function
    // that does the writing.
    row("through a chain", "\nLinkProbe::hubClient(link)->resendTimer()->stop();\n",
        {at + QStringLiteral("hubClient")});
    row("list cleared", "\nLinkProbe::runRowFlags(link).clear();\n", {at + QStringLiteral("runRowFlags")});
    row("list appended", "\nLinkProbe::commandBacklog(link).append({5, 0});\n",
        {at + QStringLiteral("commandBacklog")});
    row("rings reset", "\nLinkProbe::hubRings(link)->reset();\n", {at + QStringLiteral("hubRings")});
    row("member assigned", "\nLinkProbe::replies(link)->m_flag = 1;\n", {at + QStringLiteral("replies")});
    // The next rows are reads that look much like writes. Here the call is followed by `==`, and
    // below it by a closing bracket, a semicolon or a comma.
    row("comparison", "\nQVERIFY(LinkProbe::failureCount(link) == 20);\n", {});
    row("read into a local", "\nconst int n = LinkProbe::failureCount(link);\n", {});
    row("read through a chain", "\nQVERIFY(LinkProbe::hubClient(link)->resendTimer()->isActive());\n", {});
    row("read of an element", "\nQCOMPARE(LinkProbe::replyTimeouts(link)[0], 10);\n", {});
    row("named set-up", "\nLinkProbe::linkBroken(link);\n", {});
    // The inner call is examined by itself. A comma follows it, so handing its value to a set-up
    // is a read.
    row("argument of a set-up", "\nLinkProbe::pollCycleAt(link, LinkProbe::pollStep(link), 4);\n", {});
    row("comment", "\n// LinkProbe::failureCount(link) = 20;\n", {});
}

void TestLinkIncludes::scannerFindsProbeWrites()
{
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + QStringLiteral("/tests/link/tst_x.cpp"), code));
    // The probe's own set-ups set state: that is what they are for.
    QVERIFY(writeFile(root + QStringLiteral("/tests/support/linkprobe.h"),
                      "\nstatic void linkBroken(DriveLink *l) { LinkProbe::failureCount(l) = 20; }\n"));
    QCOMPARE(probeWritesIn(root), expected);
}

void TestLinkIncludes::noTestWritesThroughTheProbe()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    QVERIFY2(QFileInfo(root + QStringLiteral("/tests/support/linkprobe.h")).isFile(), qPrintable(root));
    // The scanner gives one entry for each write, which is regrouped here so that the log stays
    // readable when there are many.
    const QStringList found = probeWritesIn(root);
    // One line a file.
    QMap<QString, QStringList> byFile;
    // The paths are relative and have no colon of their own, so the first colon ends the file
    // name. "tests/a.cpp:7: pollStep" is split into the key "tests/a.cpp" and the entry "7:
    // pollStep".
    for (const QString &write : found)
        byFile[write.section(QLatin1Char(':'), 0, 0)] << write.section(QLatin1Char(':'), 1).simplified();
    QStringList lines;
    for (auto f = byFile.cbegin(); f != byFile.cend(); ++f)
        lines << f.key() + QStringLiteral(" (%1): ").arg(f.value().size()) + f.value().join(QStringLiteral(", "));
    // The whole list goes to the log: a failure's message is cut short.
    for (const QString &line : lines)
        qInfo().noquote() << line;
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 writes in %2 files, listed above")
                                             .arg(found.size())
                                             .arg(byFile.size())));
}

void TestLinkIncludes::scannerFindsFriends_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");

    const QString part = QStringLiteral("console/core/link/part.h");
    QTest::newRow("a part befriends the link")
        << part << QByteArray("class Part\n{\n    friend class DriveLink;\n};\n")
        << QStringList{part + QStringLiteral(":3: friend DriveLink")};
    QTest::newRow("the probe") << part << QByteArray("class Part\n{\n    friend class LinkProbe;\n};\n")
                               << QStringList();
    // The probe's line is skipped and the one after it still reported, with its own number: an
    // allowed friend does not end the search of a file.
    QTest::newRow("the probe beside another")
        << part << QByteArray("class Part\n{\n    friend class LinkProbe;\n    friend struct Thread;\n};\n")
        << QStringList{part + QStringLiteral(":4: friend Thread")};
    QTest::newRow("short form and qualified")
        << part << QByteArray("\nfriend Queue;\nfriend class ::link::Writer;\n")
        << QStringList{part + QStringLiteral(":2: friend Queue"), part + QStringLiteral(":3: friend link::Writer")};
    // The parameter list holds type names too, and the expected text shows that they are not taken
    // for the friend.
    QTest::newRow("a friend function")
        << part << QByteArray("\n\n    friend bool operator==(const Part &a, const Part &b);\n")
        << QStringList{part + QStringLiteral(":3: friend operator==")};
    QTest::newRow("over two lines") << part << QByteArray("\nfriend\n    class DriveLink;\n")
                                    << QStringList{part + QStringLiteral(":2: friend DriveLink")};
    QTest::newRow("a source file") << QStringLiteral("console/core/link/part.cpp")
                                   << QByteArray("struct Local\n{\n    friend class DriveLink;\n};\n")
                                   << QStringList{QStringLiteral("console/core/link/part.cpp:3: friend DriveLink")};
    QTest::newRow("comment and text")
        << part << QByteArray("// friend class DriveLink;\nf(\"friend class X;\"); /* friend Y; */\n")
        << QStringList();
    QTest::newRow("a word that only starts so")
        << part << QByteArray("\nvoid friendly();\nint m_friends = 0;\n") << QStringList();
    QTest::newRow("outside the link") << QStringLiteral("console/core/table.h")
                                      << QByteArray("class Table\n{\n    friend class Model;\n};\n")
                                      << QStringList();
}

void TestLinkIncludes::scannerFindsFriends()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // The link's own header befriends the probe in every row, so each one also checks that this
    // friend is allowed.
    QVERIFY(writeFile(root + QStringLiteral("/console/core/link/drivelink.h"),
                      "class DriveLink : public QObject\n{\n    friend class LinkProbe;\n};\n"));
    QVERIFY(writeFile(root + QLatin1Char('/') + file, code));
    QCOMPARE(friendsOtherThanTheProbe(root), expected);
}

void TestLinkIncludes::linkPartsBefriendOnlyTheProbe()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    QVERIFY2(QFileInfo(root + QStringLiteral("/console/core/link/drivelink.h")).isFile(), qPrintable(root));
    const QStringList found = friendsOtherThanTheProbe(root);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

void TestLinkIncludes::scannerFindsLinkModeBranches_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("expected");
    const QString part = QStringLiteral("console/core/link/part.cpp");
    QTest::newRow("asks the mode") << part << QByteArray("\nconst LinkPath mode = m_host.linkPath();\n")
                                   << QStringList{part + QStringLiteral(":2: linkPath()")};
    QTest::newRow("compares either way")
        << part << QByteArray("if (mode == LinkPath::Hub)\n    f();\nif (LinkPath::Usb != mode)\n")
        << QStringList{part + QStringLiteral(":1: == LinkPath::"), part + QStringLiteral(":3: LinkPath::Usb !=")};
    QTest::newRow("a switch case") << part << QByteArray("switch (mode) {\ncase LinkPath::UsbSpi:\n")
                                   << QStringList{part + QStringLiteral(":2: case LinkPath::")};
    QTest::newRow("over a line break") << part << QByteArray("return mode\n    ==\n    LinkPath::Usb;\n")
                                       << QStringList{part + QStringLiteral(":2: == LinkPath::")};
    QTest::newRow("a header") << QStringLiteral("console/core/link/part.h")
                              << QByteArray("bool f() { return m_mode != LinkPath::Hub; }\n")
                              << QStringList{QStringLiteral("console/core/link/part.h:1: != LinkPath::")};
    // Looking up the traits of a named way decides nothing, so senders may do it.
    QTest::newRow("a way named, not compared")
        << part << QByteArray("const TransportTraits *t = linktransport::traitsFor(LinkPath::Usb);\n") << QStringList();
    QTest::newRow("comment and text")
        << part << QByteArray("// mode == LinkPath::Hub\nf(\"linkPath()\"); /* case LinkPath::Usb: */\n") << QStringList();
    QTest::newRow("the link itself") << QStringLiteral("console/core/link/drivelink_poll.cpp")
                                     << QByteArray("if (mode == LinkPath::Hub)\n") << QStringList();
    QTest::newRow("a transport") << QStringLiteral("console/core/link/hubtransport.h")
                                 << QByteArray("bool hub() const { return path() == LinkPath::Hub; }\n") << QStringList();
    QTest::newRow("the direct links' owner") << QStringLiteral("console/core/link/directlinks_spi.cpp")
                                             << QByteArray("if (m_host.linkPath() == LinkPath::UsbSpi)\n")
                                             << QStringList();
    // Only the link's folder is searched. A window may ask which way is in use, and this rule does
    // not concern it.
    QTest::newRow("a window") << QStringLiteral("console/table/mainwindow.cpp")
                              << QByteArray("if (link->linkPath() == LinkPath::Usb)\n") << QStringList();
}

void TestLinkIncludes::scannerFindsLinkModeBranches()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + QLatin1Char('/') + file, code));
    QCOMPARE(linkModeBranches(root), expected);
}

void TestLinkIncludes::sendersReadTheWaysTraits()
{
    const QString root = QStringLiteral(SUITE_SOURCE_DIR);
    // The file checked is one the scanner exempts; it only shows that the root and the link's
    // folder are where the scan expects them.
    QVERIFY2(QFileInfo(root + QStringLiteral("/console/core/link/linktransport.h")).isFile(), qPrintable(root));
    const QStringList found = linkModeBranches(root);
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

// The tests read and write text files only, so they run without a GUI application and need no
// display.
QTEST_GUILESS_MAIN(TestLinkIncludes)
#include "tst_linkincludes.moc"
