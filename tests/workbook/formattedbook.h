/*
 * Builds a small spreadsheet package in memory as an ordered list of part names and bytes, writes
 * it to disk as a zip and reads such a file back into the same kind of list, so that a test can
 * compare two packages byte for byte. A sheet's XML goes into parts(), that list into zip(), the
 * file through the code under test, and unzip() then reads source and result. Cells point by index
 * into the styles and shared strings held by parts(), so these texts have to be changed together.
 */
#pragma once
// A formatted two-sheet workbook laid out by hand, and a package's parts as stored, for the
// tests of changing a workbook in place. Python's zip module packs and unpacks.

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace formattedbook {

// Debian's interpreter, given `input` on its standard input: its output after a clean exit,
// or "FAILED".
inline QByteArray python(const QString &script, const QStringList &args = {}, const QByteArray &input = QByteArray())
{
    QProcess p;
    // With -c, Python sees `args` from sys.argv[1] on, which is where the scripts below look for
    // the file path.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    p.write(input);
    // A script that reads standard input to its end would never get there with the channel open,
    // and the wait below would run into its limit.
    p.closeWriteChannel();
    // The limit is 120000 ms, two minutes. The wait is also false when the interpreter could not
    // be started, and a script that raised an exception exits with 1, so both end here too.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "python failed:" << p.readAllStandardError();
        // Neither caller here takes this word for success: zip() expects empty output, and unzip()
        // finds no line of two fields in it.
        return QByteArray("FAILED");
    }
    return p.readAllStandardOutput();
}

// A plain character pointer: two of them cannot be joined with +, so the functions make a
// QByteArray of it before building XML around it.
constexpr const char *MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A sheet of notes: formats, widths, a row height and a merged title.
inline QByteArray secondSheet()
{
    const QByteArray ns = MainNs;
    // Style and string numbers count from 0 in the lists of parts(): A1 has style 1 and string 4
    // (日期), A2 style 4, B2 style 5 and string 5 (已整定). The updater tests read B2 and the merge
    // A1:C1 to see that this sheet came through unchanged.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + ns + "\"><dimension ref=\"A1:C2\"/>"
           "<cols><col min=\"1\" max=\"1\" width=\"24.75\" customWidth=\"1\"/><col min=\"2\" max=\"3\" width=\"9\" style=\"5\" customWidth=\"1\"/></cols>"
           "<sheetData><row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>4</v></c></row>"
           "<row r=\"2\"><c r=\"A2\" s=\"4\"><v>1.25</v></c><c r=\"B2\" s=\"5\" t=\"s\"><v>5</v></c></row></sheetData>"
           "<mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells>"
           "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

// A formatted two-sheet workbook laid out by hand: a styles part with fonts, fills, borders and
// a number format, column widths and formats, a merged range, row formats, shared and inline
// strings, a formula, a picture part stored as it is and a package comment. `first` is the
// first sheet's part, `second` the second's (empty: secondSheet()).
inline QList<QPair<QString, QByteArray>> parts(const QByteArray &first, const QByteArray &second = QByteArray())
{
    const QByteArray ns = MainNs;
    // The picture's bytes hold a NUL, so its length is given by hand: 8 leading bytes, 22 of text,
    // 3 more and the literal's own ending NUL make 34. No relationship points to that part; it is
    // there to be carried along.
    QList<QPair<QString, QByteArray>> parts;
    // Cell formats count from 0 in cellXfs: 1 is bold white on green with borders, 2 the same
    // without borders, 3 the green fill alone, 4 the number format 0.000 with borders, 5 borders
    // alone, 6 the bold white font alone. The order of the parts matters too:
    // updaterDropsStaleCalculationChain() inserts at index 3, just after xl/workbook.xml, and
    // relies on the sheets coming later.
    parts << qMakePair(QStringLiteral("[Content_Types].xml"),
                       QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
                                  "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                                  "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                                  "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                                  "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                                  "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                                  "</Types>"))
          << qMakePair(QStringLiteral("_rels/.rels"),
                       QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>"))
          << qMakePair(QStringLiteral("xl/workbook.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"" + ns + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       "<sheets><sheet name=\"参数\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"记录\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>")
          << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                                  "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                                  "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                  "</Relationships>"))
          << qMakePair(QStringLiteral("xl/styles.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet xmlns=\"" + ns + "\">"
                       "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
                       "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"宋体\"/></font><font><b/><sz val=\"15\"/><color rgb=\"FFFFFFFF\"/><name val=\"宋体\"/></font></fonts>"
                       "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
                       "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF00B050\"/></patternFill></fill></fills>"
                       "<borders count=\"2\"><border/><border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"medium\"/></border></borders>"
                       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                       "<cellXfs count=\"7\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                       "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"/>"
                       "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\"/>"
                       "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/>"
                       "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" applyBorder=\"1\"/>"
                       "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\"/>"
                       "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
                       "</styleSheet>")
          << qMakePair(QStringLiteral("xl/sharedStrings.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"" + ns + "\" count=\"6\" uniqueCount=\"6\">"
                       "<si><t>地址</t></si><si><t>参数名</t></si><si><t>单位</t></si><si><t>速度</t></si><si><t>日期</t></si><si><t>已整定</t></si></sst>")
          << qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), first)
          << qMakePair(QStringLiteral("xl/worksheets/sheet2.xml"), second.isEmpty() ? secondSheet() : second)
          << qMakePair(QStringLiteral("xl/media/image1.png"), QByteArray("\x89PNG\r\n\x1a\n not really a picture \x00\x01\x02", 34));
    return parts;
}

// The first sheet of the formatted workbook: rows 1, 2 and 4 of a small table, with a
// merged range and a user's cell beyond it.
inline QByteArray firstSheet()
{
    // The gaps are places for new cells: C1 is missing in row 1, which has format 2; row 3 is
    // missing, and columns A and B have format 3; E2 would lie in column 5, which has format 6.
    // The updater tests look for pieces of this text that must occur exactly once, so an edit here
    // can break their rows.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + QByteArray(MainNs)
        + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1:D4\"/>"
          "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" state=\"frozen\"/></sheetView></sheetViews>"
          "<cols><col min=\"1\" max=\"2\" width=\"18.5\" style=\"3\" customWidth=\"1\"/><col min=\"5\" max=\"5\" width=\"30\" style=\"6\" customWidth=\"1\"/></cols>"
          "<sheetData><row r=\"1\" spans=\"1:4\" s=\"2\" customFormat=\"1\" ht=\"26\" customHeight=\"1\">"
          "<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c><c r=\"D1\" s=\"1\" t=\"s\"><v>2</v></c></row>"
          "<row r=\"2\" spans=\"1:4\"><c r=\"A2\" s=\"4\"><v>1000</v></c><c r=\"B2\" s=\"4\" t=\"s\"><v>3</v></c>"
          "<c r=\"C2\" s=\"5\"><f>A2*2</f><v>2000</v></c><c r=\"D2\" s=\"4\" t=\"inlineStr\"><is><t>内联</t></is></c></row>"
          "<row r=\"4\"><c r=\"A4\" s=\"4\"><v>0.5</v></c></row></sheetData>"
          "<mergeCells count=\"1\"><mergeCell ref=\"F1:G2\"/></mergeCells>"
          "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

// Zips the parts in order (the picture stored, the rest deflated) with a package comment.
inline bool zip(const QString &path, const QList<QPair<QString, QByteArray>> &parts)
{
    // On standard input: a part can be larger than one argument may be.
    QByteArray input;
    // One line a part, name and body in hex, so neither can hold the blank or the line feed that
    // separate them. An empty body leaves nothing after the blank, which still splits into two
    // fields.
    for (const auto &p : parts)
        input += p.first.toUtf8().toHex() + ' ' + p.second.toHex() + '\n';
    // The script prints nothing when it succeeds, so a print added to it would count as failure.
    // Mode 'w' replaces a file already at `path`.
    return python(QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                 "z.comment = b'kept'\n"
                                 "for line in sys.stdin.read().splitlines():\n"
                                 "    name, body = (bytes.fromhex(f) for f in line.split(' '))\n"
                                 "    name = name.decode()\n"
                                 "    z.writestr(name, body, zipfile.ZIP_STORED if name.endswith('.png') else zipfile.ZIP_DEFLATED)\n"
                                 "z.close()\n"),
                  {path}, input)
        == QByteArray();
}

// Every part of a package in its order, unpacked, and the package comment as "#comment".
inline QList<QPair<QString, QByteArray>> unzip(const QString &path)
{
    // testzip() checks the CRC of the parts, and the assert turns a damaged one into a failed run.
    // The comment is printed last, so the list is one longer than the number of parts.
    const QByteArray out = python(QStringLiteral("import sys, zipfile\n"
                                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                                    "assert z.testzip() is None\n"
                                                    "for i in z.infolist():\n"
                                                    "    print(i.filename.encode().hex(), z.read(i).hex())\n"
                                                    "print(b'#comment'.hex(), z.comment.hex())\n"),
                                     {path});
    QList<QPair<QString, QByteArray>> parts;
    // The output ends in a line feed, so the last piece is empty, has one field and is passed
    // over. "FAILED" has one field as well: a package that could not be read gives an empty list,
    // which callers have to check for.
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            parts << qMakePair(QString::fromUtf8(QByteArray::fromHex(fields[0])), QByteArray::fromHex(fields[1]));
    }
    return parts;
}

} // namespace formattedbook
