#pragma once
// The table window as the drive link sees it: the transfer bar and its stop button, the link
// label, the notice panel, the read-only view and the window's boxes (through the window's
// message sink, where tests put their recorder).

#include "linksink.h"

class MainWindow;

class TableWindowLinkSink : public LinkSink
{
public:
    explicit TableWindowLinkSink(MainWindow *window) : m_window(window) {}

    void warning(const QString &title, const QString &text) override;
    void notice(const QString &title, const QString &text) override;
    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    QString chooseDownloadFile() override;
    QWidget *askingWindow() override;
    int checkLinkBusy() override;

    QString transferStopText() const override;

    void showLinkState(bool normal, const QString &style) override;
    void showNotice(const QString &text, int leftOfCentre, int below) override;
    void checkAddressConflict(int source) override;

    QString driveModel() const override;
    QString initTablePath() const override;
    bool descriptionShown() const override;
    bool refuseWhileDescriptionShown() override;
    bool holdsEditedCell(const QString &address) const override;
    void setReadOnlyValue(const QString &address, const QString &value) override;

    // The transfer bar and the note field, as the table transfer's signals move them.
    void showTransferProgress(const QString &label, const QString &stopText, int maximum);
    void setTransferProgress(int value);
    void hideTransferProgress();
    // A download ended: the note field is emptied.
    void clearNoteText();

private:
    MainWindow *m_window;
};
