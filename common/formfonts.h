#pragma once

// The font set-up every program of the suite makes first thing in main: the forms are laid out
// for 宋体 9 pt at fixed geometry, so fontconfig gets the suite's alias file (which serves 宋体
// and SimSun with the closest installed Song face) and 宋体 9 pt becomes the application font.

#include <QString>

// fontDir holds suite-fonts.conf; empty means the fonts/ folder beside the running program.
// Must run before the application object exists and before any font is looked up. A
// FONTCONFIG_FILE or QT_FONT_DPI the user has set is left alone.
void setUpFormFonts(const QString &fontDir = QString());
