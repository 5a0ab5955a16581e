#pragma once
// The back-end account: its name and a salted PBKDF2 hash of its password, kept in the
// console's settings with the factory account as the default. No password is stored or
// compiled in; a typed one is only ever hashed and compared.

#include <QByteArray>
#include <QString>

class QSettings;

namespace logincredential {

struct Credential
{
    QString account;
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

// The factory account, as the settings give it when they hold none.
Credential factoryCredential();
// The stored account (keys backend/account, salt, hash, iterations; hex bytes), or the
// factory one when the settings hold none or an incomplete one.
Credential load(QSettings &settings);

QByteArray derive(const QString &password, const QByteArray &salt, int iterations);
// The account name in its stored form or all upper case, and the password's hash equal.
bool accepts(const Credential &credential, const QString &account, const QString &password);

// The wait after `failures` failed tries in a row: 1 s, doubling, at most 30 s.
int delayAfterFailures(int failures);

} // namespace logincredential
