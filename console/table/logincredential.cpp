/*
 * Checks a typed account name and password against one credential and works out the pause after
 * failed tries. load() takes the credential from the settings or falls back to the built-in one,
 * and accepts() puts the typed password through derive() with that credential's own salt and
 * iteration count before comparing hashes. Nothing is kept between calls, so the caller counts the
 * failures itself.
 */
#include "logincredential.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QSettings>

namespace logincredential {

namespace {

const int HashIterations = 60000;
const int HashBytes = 32;

// Constant time, so that the comparison tells nothing about how much of the hash matched.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

Credential factoryCredential()
{
    Credential c;
    c.account = QStringLiteral("qjx");
    c.salt = QByteArray::fromHex("6b3f1c92a4d05e7781c2f03b9d4e6a15");
    c.hash = QByteArray::fromHex("d182a7fdeff983b3b9836b509ba36afa10c54a7165a3204bbc24becb63d60675");
    c.iterations = HashIterations;
    return c;
}

Credential load(QSettings &settings)
{
    Credential c;
    c.account = settings.value(QStringLiteral("backend/account")).toString();
    c.salt = QByteArray::fromHex(settings.value(QStringLiteral("backend/salt")).toByteArray());
    c.hash = QByteArray::fromHex(settings.value(QStringLiteral("backend/hash")).toByteArray());
    c.iterations = settings.value(QStringLiteral("backend/iterations")).toInt();
    // One unusable field drops the whole stored record, so stored and factory values are never
    // mixed. A missing or non-numeric iteration count reads as 0 and fails here too.
    if (c.account.isEmpty() || c.salt.isEmpty() || c.hash.size() != HashBytes || c.iterations < 1)
        return factoryCredential();
    return c;
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, HashBytes);
}

bool accepts(const Credential &credential, const QString &account, const QString &password)
{
    const bool knownAccount =
        account == credential.account || account == credential.account.toUpper();
    // The hash is computed either way: a wrong account takes as long as a wrong password.
    const bool samePassword = sameBytes(derive(password, credential.salt, credential.iterations), credential.hash);
    return knownAccount && samePassword;
}

int delayAfterFailures(int failures)
{
    if (failures <= 0)
        return 0;
    if (failures >= 6)
        return 30000;
    // One failure gives 1000 << 0 = 1000 ms and five give 16000; six would give 32000, over the
    // cap, and large counts never reach the shift.
    return qMin(30000, 1000 << (failures - 1));
}

} // namespace logincredential
