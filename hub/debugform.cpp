/*
 * Keeps a text log in a fixed-size window that starts hidden. appendLine() adds to the end whether
 * or not the window is shown, so earlier entries are there when it opens, and clearLog() empties
 * it.
 */
#include "debugform.h"

#include "titlestrip.h"

#include <QIcon>
#include <QTextEdit>

DebugForm::DebugForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("DebugForm"));
    m_titleStrip = new TitleStrip(this, QStringLiteral("调试数据"), 431);
    textEdit = new QTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(7, 35, 415, 251);
    textEdit->setReadOnly(true);
    setFixedSize(431, 305);
    setWindowTitle(QStringLiteral("调试数据"));
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    hide();
}

void DebugForm::appendLine(const QString &text)
{
    textEdit->append(text);
    textEdit->append(QStringLiteral("\n"));
}

void DebugForm::clearLog()
{
    textEdit->clear();
}
