/*
 * Lists the server's valid client slots as rows of address, link state and error rate.
 * refreshRows() deletes all row widgets and builds them again from the server, then fits the
 * button and the window height to the row count. The refresh button and a timer lead there, the
 * timer only while the window is shown. The window has no system frame, so its own title label
 * serves as the drag handle through the event filter, and showing or resizing it is followed by a
 * check that it lies on the screen.
 */
#include "controlstateform.h"

#include "server.h"

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

const QString kIcon = QStringLiteral("://images1/48x48.ico");
const QString kAddressStyle =
    QStringLiteral("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);");
const QString kLinkOkStyle = QStringLiteral("background-color: rgb(0,255,0);");
const QString kLinkLostStyle = QStringLiteral("background-color: rgb(255,0,0);");

// The first row is set slightly smaller and heavier than the rows below it.
QFont rowFont(int row)
{
    QFont font;
    font.setPointSize(row == 0 ? 12 : 13);
    font.setWeight(row == 0 ? 70 : 60);
    return font;
}

QLabel *headerLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    QFont font;
    font.setPointSize(11);
    font.setWeight(70);
    label->setFont(font);
    label->setGeometry(geometry);
    return label;
}

} // namespace

ControlStateForm::ControlStateForm(Server *server) : QWidget(nullptr), m_server(server)
{
    setupUi();
    // Needs the named children from setupUi(). It connects only on_pushButton_clicked(); the two
    // title buttons have no slots of that name pattern and are connected by hand.
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setFixedSize(437, 330);
    setWindowTitle(QStringLiteral("状态查询"));
    setWindowIcon(QIcon(kIcon));

    // Ticks only while the window is shown: hidden, it would wake the hub every six seconds
    // for rows nobody sees.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(6000);
    connect(m_refreshTimer, SIGNAL(timeout()), this, SLOT(set_time1()));
    hide();
}

void ControlStateForm::setupUi()
{
    setObjectName(QStringLiteral("ControlStateForm"));

    label_9 = new QLabel(this);
    label_9->setObjectName(QStringLiteral("label_9"));
    label_9->setGeometry(0, 0, 20, 20);
    label_9->setStyleSheet(QStringLiteral("border-image: url(%1);").arg(kIcon));

    label_8 = new QLabel(QStringLiteral("    状态查询"), this);
    label_8->setObjectName(QStringLiteral("label_8"));
    label_8->setGeometry(20, 0, 357, 20);
    label_8->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // A label has no signals for mouse presses and moves, so eventFilter() watches them for
    // dragging.
    label_8->installEventFilter(this);

    pushButton_2 = new QPushButton(QStringLiteral("_"), this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(377, 0, 30, 20);
    pushButton_2->setFlat(true);
    pushButton_2->setToolTip(QStringLiteral("最小化"));
    connect(pushButton_2, SIGNAL(clicked()), this, SLOT(showSmall()));

    pushButton_3 = new QPushButton(QStringLiteral("X"), this);
    pushButton_3->setObjectName(QStringLiteral("pushButton_3"));
    pushButton_3->setGeometry(407, 0, 30, 20);
    pushButton_3->setFlat(true);
    pushButton_3->setToolTip(QStringLiteral("关闭"));
    // Hides the window without destroying it; hideEvent() then stops the timer.
    connect(pushButton_3, SIGNAL(clicked()), this, SLOT(hide()));

    headerLabel(this, QStringLiteral("485节点地址"), QRect(10, 20, 100, 30));
    headerLabel(this, QStringLiteral("当前与驱动器通讯状态"), QRect(125, 20, 160, 30));
    headerLabel(this, QStringLiteral("误码率"), QRect(300, 20, 140, 30));

    pushButton = new QPushButton(QStringLiteral("刷新"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    QFont font;
    font.setPointSize(17);
    font.setBold(true);
    pushButton->setFont(font);
    pushButton->setCursor(Qt::PointingHandCursor);
    pushButton->setGeometry(167, 230, 105, 36);
}

// Server data is read afresh on each call and no row widget is reused, so pointers to row widgets
// must not be kept across a call.
void ControlStateForm::refreshRows()
{
    for (int r = 0; r < m_rowCount; ++r) {
        // The maps are keyed by row, 0 to m_rowCount - 1. take() removes the entry as well, so no
        // map keeps a pointer to a deleted widget.
        delete m_rateBoxes.take(r);
        delete m_addressLabels.take(r);
        delete m_stateLabels.take(r);
    }
    m_rowCount = 0;

    const int entries = m_server->clientCount();
    for (int i = 0; i < entries; ++i) {
        const ClientSlot slot = m_server->clientSlot(i);
        // A skipped slot does not use up a row: if slot 0 is skipped and slot 1 holds "05", then
        // "05" stands in row 0.
        if (!slot.isValid || slot.address == QLatin1String("00"))
            continue;
        const int r = m_rowCount;
        // Rows are 50 pixels apart below the headings: row 0 starts at 60, row 2 at 160.
        const int y = 60 + 50 * r;
        const QFont font = rowFont(r);

        auto *address = new QLabel(slot.address, this);
        address->setAlignment(Qt::AlignCenter);
        address->setGeometry(20, y, 50, 30);
        address->setStyleSheet(kAddressStyle);
        address->setFont(font);

        auto *state = new QLabel(slot.linkOk ? QStringLiteral("通讯正常")
                                             : QStringLiteral("通讯超时"),
                                 this);
        state->setAlignment(Qt::AlignCenter);
        state->setGeometry(135, y, 140, 30);
        state->setStyleSheet(slot.linkOk ? kLinkOkStyle : kLinkLostStyle);
        state->setFont(font);

        auto *rate = new QDoubleSpinBox(this);
        rate->setAlignment(Qt::AlignCenter);
        // The box only shows the rate; without arrows all seven decimals fit.
        rate->setButtonSymbols(QAbstractSpinBox::NoButtons);
        rate->setGeometry(295, y, 110, 30);
        // Must be set before the value: the box rounds to its decimals, and with the default two a
        // rate of 0.0012 would become 0.
        rate->setDecimals(7);
        rate->setSingleStep(0.000001);
        rate->setRange(0.0, 1.0);
        rate->setValue(m_server->getErrorRate(slot.address));
        rate->setEnabled(false);
        rate->setFont(font);

        // Children added to a window that is already visible stay hidden until they are shown
        // themselves.
        address->show();
        state->show();
        rate->show();
        m_addressLabels.insert(r, address);
        m_stateLabels.insert(r, state);
        m_rateBoxes.insert(r, rate);
        ++m_rowCount;
    }
    // With three rows the last one ends at 190, the button moves to 280 and the window becomes 350
    // high; with none they are 130 and 200.
    pushButton->move(pushButton->x(), 130 + 50 * m_rowCount);
    setFixedHeight(200 + 50 * m_rowCount);
    // The added height may reach past the screen's lower edge. A hidden window is checked in
    // showEvent() instead.
    if (isVisible())
        keepInsideScreen();
}

void ControlStateForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window also comes here with the timer still running; starting it again
    // would put off the next refresh.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
    keepInsideScreen();
}

void ControlStateForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window is still shown and keeps its rows fresh.
    if (!isMinimized())
        m_refreshTimer->stop();
}

void ControlStateForm::keepInsideScreen()
{
    // The centre decides which screen counts. If it lies on none, the top left corner is tried,
    // then the primary screen.
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // Right and bottom first, so that a window larger than the screen keeps its title strip.
    int x = qMin(frame.x(), area.x() + area.width() - frame.width());
    int y = qMin(frame.y(), area.y() + area.height() - frame.height());
    x = qMax(x, area.x());
    y = qMax(y, area.y());
    // Moves by the difference only: on a screen 1920 wide starting at 0, a frame 437 wide at x =
    // 1700 is put at 1483, so 217 to the left.
    if (x != frame.x() || y != frame.y())
        move(pos() + QPoint(x - frame.x(), y - frame.y()));
}

void ControlStateForm::on_pushButton_clicked()
{
    // Refreshed before showing, because the timer does not keep the rows of a hidden window up to
    // date.
    refreshRows();
    show();
}

void ControlStateForm::showSmall()
{
    showMinimized();
}

void ControlStateForm::set_time1()
{
    // Rebuilt rows cost the hub more than its line while a console polls; a hidden window is
    // rebuilt when it is opened.
    if (isVisible())
        refreshRows();
}

void ControlStateForm::CheckBox_clicked(bool t_bool)
{
    // Connected to nothing: no check box of this window exists any more.
    Q_UNUSED(t_bool)
}

bool ControlStateForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != label_8)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            // Keeps the distance from the window's corner to the pointer. With the window at (100,
            // 100) and a press at (150, 110) it is (50, 10); a move to (200, 130) then puts the
            // window at (150, 120).
            m_pressOffset = e->globalPos() - pos();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // The button state is tested too, so that a missed release does not leave the window
        // following the pointer.
        if (m_dragging && (e->buttons() & Qt::LeftButton))
            move(e->globalPos() - m_pressOffset);
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    // The base class does not consume the event, so the label still receives it.
    return QWidget::eventFilter(watched, event);
}
