// Table cells keep what they are given in the cell itself; to everything that reads or sets
// them they answer as a QStandardItem does: the same data per role, the same change signals.
#include <QBrush>
#include <QFont>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

#include "tablecellitem.h"

namespace {

// One call on an item: setData(value, role).
struct Call
{
    // A plain int, since FlagsRole and Qt::UserRole + 40 are no named members of Qt::ItemDataRole.
    int role;
    QVariant value;
};

constexpr int FlagsRole = Qt::UserRole - 1; // where QStandardItem keeps its flags

// Two calls with one size give equal fonts, so setting 11 twice in the "fonts" row counts as no
// change.
QFont boldFont(int pointSize)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(60);
    return font;
}

} // namespace

// addColumn and QFETCH carry the calls in a QVariant, which needs this. It stands at global scope
// because it specialises a Qt template, and before the first use.
Q_DECLARE_METATYPE(QVector<Call>)

class TestTableCellItem : public QObject
{
    Q_OBJECT

private slots:
    void answersAsStandardItem_data();
    void answersAsStandardItem();
    void sharedLookUntilSet();
    void cloneKeepsWhatWasSet();
};

void TestTableCellItem::answersAsStandardItem_data()
{
    // The text both items are built with. The calls then run in order on the same pair, so each
    // step starts from what the one before left.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<Call>>("calls");
    const QBrush pink(QColor(255, 153, 255));
    const QBrush grey(QColor(102, 102, 102));
    // QStandardItem keeps the edit and display roles as one value: the second call repeats "0012",
    // so two calls make one change.
    QTest::newRow("text changed, then the same again") << "1000"
        << QVector<Call>{{Qt::DisplayRole, QStringLiteral("0012")}, {Qt::EditRole, QStringLiteral("0012")}};
    // QString() equals "" in Qt, so to an item holding "" neither of the first two calls is a
    // change; only "a" is.
    QTest::newRow("empty and null text") << ""
        << QVector<Call>{{Qt::DisplayRole, QString()}, {Qt::DisplayRole, QStringLiteral("")},
                         {Qt::DisplayRole, QStringLiteral("a")}};
    // An invalid QVariant removes the value instead of storing empty text, which the isValid
    // comparison tells apart.
    QTest::newRow("text cleared, then set") << "读"
        << QVector<Call>{{Qt::DisplayRole, QVariant()}, {Qt::DisplayRole, QStringLiteral("读写")}};
    // The values keep their types: int 7, then text, then double 2.5. A cell that turned each into
    // text would fail on userType.
    QTest::newRow("a number, then text") << "5"
        << QVector<Call>{{Qt::EditRole, 7}, {Qt::EditRole, 7}, {Qt::DisplayRole, QStringLiteral("8")},
                         {Qt::DisplayRole, 2.5}};
    QTest::newRow("background set, same, changed") << "x"
        << QVector<Call>{{Qt::BackgroundRole, pink}, {Qt::BackgroundRole, pink}, {Qt::BackgroundRole, grey},
                         {Qt::BackgroundRole, QVariant()}};
    // QBrush() in a QVariant is a valid value that paints nothing, unlike the QVariant() that
    // clears the role in the row above.
    QTest::newRow("no brush, then a brush, then none") << "x"
        << QVector<Call>{{Qt::BackgroundRole, QBrush()}, {Qt::BackgroundRole, pink}, {Qt::BackgroundRole, QBrush()},
                         {Qt::BackgroundRole, pink}};
    QTest::newRow("background as a colour") << "x"
        << QVector<Call>{{Qt::BackgroundRole, pink}, {Qt::BackgroundRole, QColor(Qt::red)},
                         {Qt::BackgroundRole, grey}};
    // NoItemFlags is 0, yet it is a set value and must not read as flags never set.
    QTest::newRow("flags") << "x"
        << QVector<Call>{{FlagsRole, int(Qt::ItemIsEnabled | Qt::ItemIsEditable)},
                         {FlagsRole, int(Qt::ItemIsEnabled | Qt::ItemIsEditable)}, {FlagsRole, int(Qt::NoItemFlags)}};
    QTest::newRow("fonts") << "x"
        << QVector<Call>{{Qt::FontRole, boldFont(11)}, {Qt::FontRole, boldFont(11)}, {Qt::FontRole, boldFont(14)},
                         {Qt::FontRole, boldFont(11)}};
    // The tool tip starts equal to the text and must stay "name" when the text becomes "other".
    QTest::newRow("tool tip and user data beside the text") << "name"
        << QVector<Call>{{Qt::ToolTipRole, QStringLiteral("name")}, {Qt::UserRole + 40, true},
                         {Qt::DisplayRole, QStringLiteral("other")}};
}

// Every call goes to a cell and to a plain QStandardItem in models of their own: after each,
// both answer every role alike and their models have said the same number of changes.
void TestTableCellItem::answersAsStandardItem()
{
    QFETCH(QString, text);
    QFETCH(QVector<Call>, calls);
    QStandardItemModel cellModel;
    QStandardItemModel plainModel;
    auto *cell = new TableCellItem(text);
    auto *plain = new QStandardItem(text);
    // The models take ownership of the items. They are placed before the spies exist, so the
    // insertion is not counted.
    cellModel.setItem(0, 0, cell);
    plainModel.setItem(0, 0, plain);
    // Each change the model says (its itemChanged follows each one).
    QSignalSpy cellChanges(&cellModel, &QStandardItemModel::dataChanged);
    QSignalSpy plainChanges(&plainModel, &QStandardItemModel::dataChanged);
    QList<int> roles{Qt::DisplayRole, Qt::EditRole, Qt::BackgroundRole, Qt::ToolTipRole, Qt::UserRole + 40};
    for (const Call &call : calls) {
        // Flags and font have the cells' shared look until set.
        if (!roles.contains(call.role))
            roles << call.role;
        cell->setData(call.value, call.role);
        plain->setData(call.value, call.role);
        for (int role : roles) {
            const QVariant mine = cell->data(role);
            const QVariant theirs = plain->data(role);
            // Validity and type come first because comparing two QVariants may convert between
            // types and call different ones equal.
            QCOMPARE(mine.isValid(), theirs.isValid());
            QCOMPARE(mine.userType(), theirs.userType());
            QCOMPARE(mine, theirs);
        }
        QCOMPARE(cell->text(), plain->text());
        // Compared after each call, not once at the end, so opposite miscounts cannot cancel out.
        QCOMPARE(cellChanges.count(), plainChanges.count());
    }
}

void TestTableCellItem::sharedLookUntilSet()
{
    QStandardItemModel model;
    auto *cell = new TableCellItem(QStringLiteral("1000"));
    model.setItem(0, 0, cell);
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(!cell->data(Qt::FontRole).isValid());
    QVERIFY(!cell->data(Qt::BackgroundRole).isValid());
    cell->setFlags(cell->flags() | Qt::ItemIsEditable);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // Cleared, the cell has the shared look again.
    cell->setData(QVariant(), FlagsRole);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    // Written as EditRole and read back as DisplayRole, the defaults of the two calls. A cell
    // without ItemIsEditable still accepts it, as that flag only governs editing in views.
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("1001")));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("1001"));
}

void TestTableCellItem::cloneKeepsWhatWasSet()
{
    TableCellItem cell(QStringLiteral("0012"));
    cell.setBackground(QBrush(QColor(255, 153, 255)));
    cell.setFont(boldFont(11));
    cell.setFlags(Qt::ItemIsEnabled);
    cell.setToolTip(QStringLiteral("tip"));
    std::unique_ptr<QStandardItem> copy(cell.clone());
    // The clone inherited from QStandardItem would return a plain item, without the cells' shared
    // look.
    QVERIFY(dynamic_cast<TableCellItem *>(copy.get()));
    // The alignment was not set above: the copy must answer with the same default as the cell.
    for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::FontRole), FlagsRole, int(Qt::ToolTipRole),
                     int(Qt::TextAlignmentRole)})
        QCOMPARE(copy->data(role), cell.data(role));
}

QTEST_MAIN(TestTableCellItem)
#include "tst_tablecellitem.moc"
