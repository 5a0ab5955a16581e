#pragma once

#include <QString>

// Station address of the drive this console talks to; every frame and hub control message
// carries it. Start-up may set it once from the command line; "01" until then.
extern QString g_485Address;
