#pragma once
// Finds the texts a window shows cut: every visible label, push button, check box, radio button
// and group title whose text needs more room than its widget (or an ancestor) gives it.

#include "formfonts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

namespace textfit {

// The family the suite's alias serves 宋体 with.
inline QString formFamily() { return QStringLiteral("AR PL UMing CN"); }

// What a user sees of w: its rectangle cut by every ancestor up to the window, in w's
// coordinates. A scroll area's viewport does not cut: scrolling shows the rest.
inline QRect shownRect(const QWidget *w)
{
    QRect shown = w->rect();
    QPoint offset; // w's origin in the current ancestor's coordinates
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p && !child->isWindow(); p = p->parentWidget()) {
        offset += child->pos();
        if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()))
            break;
        shown &= p->rect().translated(-offset);
        child = p;
    }
    return shown;
}

inline QString nameOf(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                               : p->objectName());
    return path.join(QLatin1Char('/'));
}

inline QSize textSize(const QFontMetrics &fm, const QString &text, int flags = 0)
{
    return fm.size(Qt::TextShowMnemonic | flags, text);
}

// The room a label's text gets, as QLabel lays it out: contents, margin, indent.
inline QRect labelRoom(const QLabel *label)
{
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                -label->margin(), -label->margin());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth())
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
    if (indent > 0) {
        const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (a & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (a & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (a & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (a & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

inline QSize labelNeed(const QLabel *label, const QRect &room)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (label->wordWrap())
            doc.setTextWidth(room.width());
        return QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
    }
    const QFontMetrics fm = label->fontMetrics();
    if (label->wordWrap())
        return fm.boundingRect(QRect(0, 0, room.width(), 100000),
                               int(label->alignment()) | Qt::TextWordWrap, text).size();
    return fm.size(0, text);
}

// One line per cut text: where, the text, what it needs and what it gets.
inline QStringList cutTexts(const QWidget *window)
{
    QStringList found;
    // Widths against the room the text is laid out in; heights as the widget places its line
    // boxes (the font's own height per line), against what shows of the widget.
    auto check = [&](const QWidget *w, const QString &text, const QSize &need, QRect room,
                     Qt::Alignment align = Qt::AlignVCenter) {
        const QRect shown = shownRect(w);
        if (shown.isEmpty())
            return; // placed out of sight: nothing of it shows
        int top = room.top();
        if (align & Qt::AlignBottom)
            top = room.bottom() + 1 - need.height();
        else if (align & Qt::AlignVCenter)
            top = room.top() + (room.height() - need.height()) / 2;
        // Trailing line breaks move the text up but show nothing themselves.
        int blankTail = 0;
        for (int i = text.size() - 1; i >= 0 && text.at(i) == QLatin1Char('\n'); --i)
            ++blankTail;
        const int bottom = top + need.height() - 1 - blankTail * w->fontMetrics().lineSpacing();
        const QRect across = room & shown;
        if (need.width() > across.width() || top < shown.top() || bottom > shown.bottom())
            found << QStringLiteral("%1 \"%2\": needs %3x%4 at rows %5..%6, has %7 wide, rows %8..%9")
                         .arg(nameOf(w), text)
                         .arg(need.width()).arg(need.height()).arg(top).arg(bottom)
                         .arg(across.width()).arg(shown.top()).arg(shown.bottom());
    };
    QList<const QWidget *> widgets{window};
    for (const QWidget *w : window->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        if (!w->isVisible() || w->window() != window)
            continue;
        if (auto *label = qobject_cast<const QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            const QRect room = labelRoom(label);
            check(w, label->text(), labelNeed(label, room), room, label->alignment());
        } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            opt.icon = button->icon();
            opt.iconSize = button->iconSize();
            QStyle::SubElement contents;
            if (qobject_cast<const QPushButton *>(w)) {
                contents = QStyle::SE_PushButtonContents;
                if (static_cast<const QPushButton *>(w)->isFlat())
                    opt.features |= QStyleOptionButton::Flat;
            } else if (qobject_cast<const QCheckBox *>(w)) {
                contents = QStyle::SE_CheckBoxContents;
            } else if (qobject_cast<const QRadioButton *>(w)) {
                contents = QStyle::SE_RadioButtonContents;
            } else {
                continue; // tool buttons belong to their tool bars
            }
            QSize need = textSize(button->fontMetrics(), button->text());
            if (!button->icon().isNull())
                need.rwidth() += button->iconSize().width() + 4;
            check(w, button->text(), need, w->style()->subElementRect(contents, &opt, w));
        } else if (auto *box = qobject_cast<const QGroupBox *>(w)) {
            if (box->title().isEmpty())
                continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(box);
            opt.text = box->title();
            opt.subControls = QStyle::SC_GroupBoxLabel;
            if (box->isCheckable())
                opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            const QRect label = w->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                           QStyle::SC_GroupBoxLabel, w);
            // The title may use the box's width but for the same margin on the far side.
            const QRect room(label.left(), label.top(), box->width() - 2 * label.left(),
                             label.height());
            check(w, box->title(), textSize(box->fontMetrics(), box->title()), room);
        }
    }
    return found;
}

// Items of the window's visible combo boxes that the closed box would show cut: any item can
// be the one chosen. The box draws its text one pixel inside its field on either side.
inline QStringList cutComboItems(const QWidget *window)
{
    QStringList found;
    for (const QComboBox *box : window->findChildren<QComboBox *>()) {
        if (!box->isVisible() || box->window() != window || box->isEditable())
            continue;
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.frame = box->hasFrame();
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        const QRect shown = shownRect(box);
        if (shown.isEmpty())
            continue; // placed out of sight: nothing of it shows
        const int room = (field.adjusted(1, 0, -1, 0) & shown).width();
        for (int i = 0; i < box->count(); ++i) {
            const QString text = box->itemText(i);
            if (text.isEmpty())
                continue;
            int need = box->fontMetrics().horizontalAdvance(text);
            if (!box->itemIcon(i).isNull())
                need += box->iconSize().width() + 4;
            if (need > room)
                found << QStringLiteral("%1 item \"%2\": needs %3 wide, has %4")
                             .arg(nameOf(box), text).arg(need).arg(room);
        }
    }
    return found;
}

// Cells and headers of `model` that the table view's columns would show cut, in every row:
// any row can be scrolled to, and every category model shares the view's columns. A cell's
// text sits inside the focus margin on either side, left of the grid line.
inline QStringList cutCells(const QTableView *view, const QAbstractItemModel *model)
{
    QStringList found;
    QStyle *style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int grid = view->showGrid() ? 1 : 0;
    const int headerMargin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->horizontalHeader());
    auto fontOf = [view](const QVariant &font) {
        return font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : view->font();
    };
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        const int width = view->columnWidth(c);
        const QString header = model->headerData(c, Qt::Horizontal).toString();
        const QFont headerFont = model->headerData(c, Qt::Horizontal, Qt::FontRole).canConvert<QFont>()
            ? qvariant_cast<QFont>(model->headerData(c, Qt::Horizontal, Qt::FontRole))
            : view->horizontalHeader()->font();
        const int headerNeed = QFontMetrics(headerFont).horizontalAdvance(header) + 2 * headerMargin;
        if (!header.isEmpty() && headerNeed > width)
            found << QStringLiteral("%1 header %2 \"%3\": needs %4 wide, has %5")
                         .arg(nameOf(view)).arg(c).arg(header).arg(headerNeed).arg(width);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const int need = QFontMetrics(fontOf(index.data(Qt::FontRole))).size(0, text).width();
            const int room = width - grid - 2 * margin;
            if (need > room)
                found << QStringLiteral("%1 row %2 column %3 \"%4\": needs %5 wide, has %6")
                             .arg(nameOf(view)).arg(r).arg(c).arg(text).arg(need).arg(room);
        }
    }
    return found;
}

} // namespace textfit

// A test main that makes the programs' font set-up before the application exists.
#define TEXTFIT_MAIN(TestObject)                                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        setUpFormFonts(QStringLiteral(SUITE_RUN_DIR "/fonts"));                                    \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
