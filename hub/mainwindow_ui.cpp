// Widgets of the hub's main window.
#include "mainwindow.h"

#include "colorblock.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>

namespace {
// Creates a child widget with a fixed place, as no layouts are used. The parent owns it, and the
// geometry is relative to that parent. The name must match the one in the on_..._... slots, or
// connectSlotsByName() will not connect them.
template <typename W>
W *make(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

// Works on a copy of the current font, so its other attributes, such as the underline, are kept.
void setPointSize(QWidget *w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}
} // namespace

// The struct's pointers have no initial values, so nothing in ui may be used before this has run.
void Ui::HubMainWindow::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(432, 280);
    QFont underlined = window->font();
    underlined.setUnderline(true);
    window->setFont(underlined);
    window->setCursor(Qt::ArrowCursor);
    window->setWindowTitle(QStringLiteral("Tessolinv1.0.B"));

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    widget = make<QWidget>(centralWidget, "widget", {125, 35, 200, 25});
    label_8 = make<QLabel>(widget, "label_8", {0, 0, 200, 20});
    widget_3 = make<ColorBlock>(centralWidget, "widget_3", {0, 0, 30, 25});
    label_9 = make<QLabel>(widget_3, "label_9", {1, 1, 30, 20});
    widget_4 = make<ColorBlock>(centralWidget, "widget_4", {381, 0, 50, 20});
    pushButton_5 = make<QPushButton>(widget_4, "pushButton_5", {0, 0, 25, 18});
    // Relative to widget_4 at x 381, so this button starts at window x 406; the two buttons of 25
    // fill the block's width of 50.
    pushButton_4 = make<QPushButton>(widget_4, "pushButton_4", {25, 0, 25, 18});

    widget_2 = make<QWidget>(centralWidget, "widget_2", {1, 100, 430, 179});
    comboBox = make<QComboBox>(widget_2, "comboBox", {80, 10, 281, 35});
    setPointSize(comboBox, 15);
    comboBox_2 = make<QComboBox>(widget_2, "comboBox_2", {80, 50, 281, 35});
    pushButton_2 = make<QPushButton>(widget_2, "pushButton_2", {240, 90, 56, 20});
    pushButton_2->setText(QStringLiteral("状态查询"));
    pushButton_3 = make<QPushButton>(widget_2, "pushButton_3", {306, 90, 56, 20});
    pushButton_3->setText(QStringLiteral("通讯配置"));
    setPointSize(pushButton_3, 9);
    for (QPushButton *b : {pushButton_2, pushButton_3}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFlat(true);
    }
    pushButton = make<QPushButton>(widget_2, "pushButton", {80, 122, 281, 38});
    pushButton->setText(QStringLiteral("启动"));
    QFont big = pushButton->font();
    big.setPointSize(20);
    // Child widgets take over the window's underlined font, so the start button has to clear the
    // underline itself.
    big.setUnderline(false);
    pushButton->setFont(big);
    pushButton->setCursor(Qt::PointingHandCursor);

    // From here on the widgets lie below y 280, outside the window's fixed size, so they are not
    // seen. They must still exist: the model table code fills textEdit, and comboBox_3 is read to
    // choose the link.
    label = make<QLabel>(centralWidget, "label", {70, 360, 35, 31});
    label->setText(QStringLiteral("名称"));
    label_2 = make<QLabel>(centralWidget, "label_2", {220, 360, 68, 31});
    label_2->setText(QStringLiteral("通信方式"));
    label_3 = make<QLabel>(centralWidget, "label_3", {130, 360, 35, 31});
    label_3->setText(QStringLiteral("说明"));
    label_5 = make<QLabel>(centralWidget, "label_5", {250, 440, 181, 43});
    label_5->setText(QStringLiteral("控制器型号"));
    setPointSize(label_5, 18);
    for (QLabel *l : {label, label_2, label_5})
        l->setAlignment(Qt::AlignCenter);
    for (QLabel *l : {label, label_2, label_3})
        setPointSize(l, 11);
    textEdit = make<QTextEdit>(centralWidget, "textEdit", {10, 400, 281, 42});
    comboBox_3 = make<QComboBox>(centralWidget, "comboBox_3", {350, 390, 281, 35});
    // The order counts: the window's slots treat index 0 as RS485 and any other index as a link
    // without serial settings.
    comboBox_3->addItem(QStringLiteral("RS485通讯"));
    comboBox_3->addItem(QStringLiteral("USB通讯"));
    setPointSize(comboBox_3, 20);
    window->setCentralWidget(centralWidget);

    // The bar has no entries. Entries that gave it height could shift the central widget, and its
    // children would no longer line up with the tiles, which are placed in window coordinates.
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    window->setMenuBar(menuBar);
}
