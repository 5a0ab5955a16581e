#pragma once
// "调试数据": a read-only log of the raw traffic of the address scan and the reply framing.

#include <QWidget>

class QTextEdit;
class TitleStrip;

class DebugForm : public QWidget
{
    Q_OBJECT
public:
    explicit DebugForm(QWidget *parent = nullptr);

    // The text as a paragraph of its own, followed by an empty one.
    void appendLine(const QString &text);
    void clearLog();

    QTextEdit *textEdit = nullptr;
    TitleStrip *m_titleStrip = nullptr;
};
