/*
 * Reads and writes the hub's stored values as text, each call through a QSettings object of its
 * own that store() opens at the place location() picks for the platform. An absent value travels
 * as the text in kAbsent, which readOrInit() recognises before it stores the default. The
 * conversions at the end touch no store: they turn such texts, the absent marker included, into
 * usable values.
 */
#include "hubsettings.h"

#include <QSettings>

namespace hubsettings {

const char *const kModbusModeKey = "modbus_mode_config_flag";
const char *const kAutoComKey = "auto_com_flag";
const char *const kBaudRateKey = "baudrate_flag";
const char *const kDriveFamilyKey = "drive_family";

static const char *const kAbsent = "error";

static const char *const kStoreName = "Calvenor v1.0.B";

Location location(bool windows)
{
    if (windows)
        return {QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\") + QLatin1String(kStoreName), true};
    return {QLatin1String(kStoreName), false};
}

static QSettings store()
{
#ifdef Q_OS_WIN
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    const Location where = location(windows);
    // An organisation name alone would put the values in a sub-key ("OrganizationDefaults")
    // on Windows, where installed hubs never look; the key's full path names the key itself.
    if (where.registryKey)
        return QSettings(where.name, QSettings::NativeFormat);
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, where.name);
}

QString read(const char *key)
{
    return store().value(QLatin1String(key), QLatin1String(kAbsent)).toString();
}

void write(const char *key, const QString &value)
{
    QSettings s = store();
    s.setValue(QLatin1String(key), value);
    // Writes the value out now instead of leaving it to the destructor.
    s.sync();
}

QString readOrInit(const char *key, const QString &defaultValue)
{
    const QString value = read(key);
    if (value != QLatin1String(kAbsent))
        return value;
    write(key, defaultValue);
    return defaultValue;
}

int modbusModeFromText(const QString &text)
{
    return text == QLatin1String("1") ? 1 : 0;
}

bool autoPortSearchFromText(const QString &text)
{
    return text != QLatin1String("0");
}

int baudIndexFromText(const QString &text, int listSize)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    // With a list of 8, "7" gives 7, while "8", "-1" and "error" give 0.
    return ok && index >= 0 && index < listSize ? index : 0;
}

} // namespace hubsettings
