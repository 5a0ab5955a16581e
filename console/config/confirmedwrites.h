#pragma once
// The configuration windows' writes that wait for the drive: a window changes its table cell
// only when the drive echoed the write, and shows the table's value again when the drive
// refused it or the link lost it. Writes of one register are answered in the order they left.
// The writes themselves are entries of the link's write ledger; kept here is only what each
// window does with its answer.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DriveLink;
struct WriteOutcome;

class ConfirmedWrites : public QObject
{
public:
    // Called with the written register and the digits the drive confirmed (eight for a
    // two-register write); the digits are empty when the write failed.
    using Answer = std::function<void(const QString &address, const QString &echoed)>;

    ConfirmedWrites(DriveLink *link, QObject *parent);
    ~ConfirmedWrites() override;

    // Awaits the answer to the write of `word` to `address` (four upper-case digits) that the
    // window has just handed to `timer`.
    void await(int timer, const QString &address, quint16 word, const Answer &answer);
    // The word of the latest write of `address` still on its way; `fallback` when none is.
    quint16 latestWord(const QString &address, quint16 fallback) const;

private:
    void takeOutcome(const WriteOutcome &outcome);

    QPointer<DriveLink> m_link;
    // The answer of each awaited write, by its ledger number.
    QMap<int, Answer> m_answers;
};
