/*
 * Holds the one definition of the string that linkglobals.h declares extern.
 */
#include "linkglobals.h"

QString g_485Address = QStringLiteral("01");
