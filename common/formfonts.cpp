#include "formfonts.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>

namespace {

QString programFontDir()
{
    // argv[0] may be a bare name found on PATH; the kernel knows the real file.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).path() + QStringLiteral("/fonts");
}

} // namespace

void setUpFormFonts(const QString &fontDir)
{
    const QString dir = fontDir.isEmpty() ? programFontDir() : fontDir;
    const QString file = dir + QStringLiteral("/suite-fonts.conf");
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE") && QFileInfo(file).isFile())
        qputenv("FONTCONFIG_FILE", QFile::encodeName(file));

    // The forms' pixel geometry holds for point sizes at 96 dpi, as on the desktop they were
    // made for, whatever the display reports (Xvfb and the offscreen platform say 100).
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    // Set before the application exists, so the platform's default font does not replace it.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    QGuiApplication::setFont(font);
}
