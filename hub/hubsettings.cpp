#include "hubsettings.h"

#include <QSettings>

namespace hubsettings {

const char *const kModbusModeKey = "modbus_mode_config_flag";
const char *const kAutoComKey = "auto_com_flag";
const char *const kBaudRateKey = "baudrate_flag";

static const char *const kAbsent = "error";

static QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("Calvenor v1.0.B"));
}

QString read(const char *key)
{
    return store().value(QLatin1String(key), QLatin1String(kAbsent)).toString();
}

void write(const char *key, const QString &value)
{
    QSettings s = store();
    s.setValue(QLatin1String(key), value);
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
    return ok && index >= 0 && index < listSize ? index : 0;
}

} // namespace hubsettings
