#pragma once
// The values the hub keeps between runs, under "Calvenor v1.0.B" in the native store:
// on Windows directly under the registry key HKEY_CURRENT_USER\SOFTWARE\Calvenor v1.0.B,
// where installed hubs keep them; elsewhere in the native settings file named after it.

#include <QString>

namespace hubsettings {

// Where the values live on Windows (`windows` true) or elsewhere: the registry key whose own
// values they are, or the name of the native settings file.
struct Location
{
    QString name;
    bool registryKey = false;
};
Location location(bool windows);

extern const char *const kModbusModeKey; // "0" ASCII, "1" RTU
extern const char *const kAutoComKey;    // "1" search for the port, "0" not
extern const char *const kBaudRateKey;   // index into the baud-rate list
extern const char *const kDriveFamilyKey; // the drive family last chosen, by name

// The stored text, or "error" when the value is absent.
QString read(const char *key);
void write(const char *key, const QString &value);

// The stored value; an absent one is written as `defaultValue` first.
QString readOrInit(const char *key, const QString &defaultValue);

// Stored texts to values; anything out of range gives the default.
int modbusModeFromText(const QString &text);        // ASCII unless "1"
bool autoPortSearchFromText(const QString &text);   // on unless "0"
int baudIndexFromText(const QString &text, int listSize); // 0 unless a valid index

} // namespace hubsettings
