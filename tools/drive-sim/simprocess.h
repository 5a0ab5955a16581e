#pragma once
// Runs drive-sim as a child process and talks to it over its stdin and stdout; used by the
// tests and the line benchmark.

#include <QProcess>
#include <QStringList>

class SimProcess
{
public:
    ~SimProcess();

    // Starts `program` with `arguments` plus "--link `link`" and waits for "ready".
    bool start(const QString &program, const QStringList &arguments, const QString &link,
               int timeoutMs = 20000);
    // One command; its answer line ("ok ..." or "err ..."), empty on time-out.
    QString command(const QString &line, int timeoutMs = 10000);
    // The answer's words after "ok", or an empty list.
    QStringList values(const QString &line);
    int requestCount();
    void stop();

    QString link() const { return m_link; }
    QString output() const { return m_output; }

private:
    QString readLine(int timeoutMs);

    QProcess m_process;
    QString m_link;
    QString m_output;
    QByteArray m_pending;
};
