// drive-sim: a simulated servo drive on a pseudo-terminal, for tests and the demo.
#include "canfarend.h"
#include "directfarend.h"
#include "drivesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <unistd.h>

// Flushes after each line because a caller on a pipe waits for it: text left in a buffer would
// keep that caller waiting for "ready" or for the answer to its command.
static void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

// Falls back to the temporary directory when XDG_RUNTIME_DIR is unset or empty. The user id in the
// directory name keeps the links of different users apart there: for user 1000 the path ends in
// drive-sim-1000/drive0.
static QString defaultLinkPath()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/drive-sim-%1/drive0").arg(::getuid());
}

// The working directory wins over the program's own directory. The second path is returned without
// a check, so a table missing from both places shows up as a load error that names this path. It
// needs the QCoreApplication to exist, since applicationDirPath() depends on it.
static QString defaultTable(const QString &name)
{
    const QString inWorkDir = QDir::currentPath() + QStringLiteral("/file/") + name;
    if (QFileInfo::exists(inWorkDir))
        return inWorkDir;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/file/") + name;
}

// Sets everything up in one pass and enters the event loop last, so no command or request is
// handled before the setup is complete. It returns 2 for a bad option value or a register table
// that does not load, and 1 when the terminal or a socket cannot be opened. The handlers connected
// below capture locals by reference, which holds because those locals live until app.exec()
// returns.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drive-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated servo drive on a pseudo-terminal. Prints \"pty PATH\", \"link PATH\" and "
        "\"ready\", then takes commands on stdin (and on --control): get ADDR [N], "
        "set ADDR VALUE, eeprom ADDR, fault NAME VALUE, fault jitter MIN MAX, clear, stats, "
        "held (the ms replies were held late so far), mode ascii|rtu, "
        "baud RATE, gaps, live on|off, poles LEFT RIGHT (single: poles N), path, quit."));
    parser.addHelpOption();
    const QCommandLineOption modeOpt("mode", "ascii (default) or rtu.", "mode", "ascii");
    const QCommandLineOption stationOpt("station", "Stations answered, hex, comma-separated.",
                                        "list", "01");
    const QCommandLineOption tableOpt("table", "Parameter-table workbook of the image.", "file");
    const QCommandLineOption listOpt("registers", "Register list (\"ADDR VALUE\" lines) instead "
                                     "of a workbook.", "file");
    const QCommandLineOption linkOpt("link", "Stable symlink to the pseudo-terminal.", "path");
    const QCommandLineOption controlOpt("control", "Local socket name for commands.", "name");
    const QCommandLineOption eepromOpt("eeprom", "File the EEPROM save writes.", "file");
    const QCommandLineOption staticOpt("static", "Keep the live values still.");
    const QCommandLineOption dropOpt("drop", "Leave every Nth reply out.", "n");
    const QCommandLineOption delayOpt("delay", "Answer N ms late.", "ms");
    const QCommandLineOption corruptOpt("corrupt", "Wrong checksum on every Nth reply.", "n");
    const QCommandLineOption garbageOpt("garbage", "Line noise for every Nth reply.", "n");
    const QCommandLineOption silentOpt("silent", "Answer nothing.");
    const QCommandLineOption asOpt("as-station", "Answer as this station (hex).", "station");
    const QCommandLineOption splitOpt("split", "Write replies in two halves N ms apart.", "ms");
    const QCommandLineOption staleOpt("stale", "Write the previous reply in front of each reply.");
    const QCommandLineOption nonHexOpt("nonhex", "Non-hex digits with a lenient LRC on every "
                                       "Nth reply.", "n");
    const QCommandLineOption baudOpt("baud", "Pace replies to a line of this baud rate "
                                     "(0: at once).", "rate", "0");
    const QCommandLineOption editionOpt("edition", "dual (default): the two-axis drive; single: "
                                        "the single-axis drive, with its own default table.",
                                        "edition", "dual");
    parser.addOptions({modeOpt, stationOpt, tableOpt, listOpt, linkOpt, controlOpt, eepromOpt,
                       staticOpt, dropOpt, delayOpt, corruptOpt, garbageOpt, silentOpt, asOpt,
                       splitOpt, staleOpt, nonHexOpt, baudOpt, editionOpt});
    const QCommandLineOption canOpt("can", "Serve the CAN adapter's far end on this socket path.",
                                    "path");
    const QCommandLineOption canRateOpt("can-rate", "CAN sample frames per second of each "
                                        "identifier (default 1000).", "n", "1000");
    const QCommandLineOption canStepsOpt("can-frames", "Stop the CAN stream after N frames of "
                                         "each identifier (default: no end).", "n", "0");
    const QCommandLineOption canWideOpt("can-vout5-32", "Channel 6 as a 32-bit value.");
    parser.addOptions({canOpt, canRateOpt, canStepsOpt, canWideOpt});
    const QCommandLineOption usbOpt("usb", "Serve the drive's USB port on this socket path.", "path");
    const QCommandLineOption spiOpt("usbspi", "Serve the USB-SPI adapter's far end on this "
                                    "socket path.", "path");
    parser.addOptions({usbOpt, spiOpt});
    parser.process(app);

    DriveProfile profile;
    // The edition is settled before the registers are loaded, because the profile names the
    // default table used below.
    if (!DriveProfile::byName(parser.value(editionOpt).toLower(), &profile)) {
        fprintf(stderr, "drive-sim: --edition must be dual or single\n");
        return 2;
    }
    DriveSim sim;
    sim.setProfile(profile);
    QString error;
    // A register list wins over --table when both are given; the edition's default table is looked
    // up only when neither is.
    const bool loaded = parser.isSet(listOpt)
                            ? sim.image().loadList(parser.value(listOpt), &error)
                            : sim.image().loadWorkbook(parser.isSet(tableOpt)
                                                           ? parser.value(tableOpt)
                                                           : defaultTable(profile.defaultTable),
                                                       &error);
    if (!loaded) {
        fprintf(stderr, "drive-sim: %s\n", qPrintable(error));
        return 2;
    }

    // Checked here because the choice below takes everything other than "rtu" as ASCII, so a
    // mistyped mode would otherwise pass unnoticed.
    const QString mode = parser.value(modeOpt).toLower();
    if (mode != QLatin1String("ascii") && mode != QLatin1String("rtu")) {
        fprintf(stderr, "drive-sim: --mode must be ascii or rtu\n");
        return 2;
    }
    sim.setMode(mode == QLatin1String("rtu") ? slave::Mode::Rtu : slave::Mode::Ascii);
    QSet<int> stations;
    // Station numbers are read as hex and must lie in 1 to 247: "1F" is station 31, while "F8" is
    // 248 and ends the run. Empty parts are skipped and the set merges duplicates, so "01,,01"
    // serves station 1 alone.
    for (const QString &s : parser.value(stationOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int st = s.toInt(&ok, 16);
        if (!ok || st < 1 || st > 247) {
            fprintf(stderr, "drive-sim: bad station %s\n", qPrintable(s));
            return 2;
        }
        stations << st;
    }
    sim.setStations(stations);
    if (parser.isSet(eepromOpt))
        sim.setEepromFile(parser.value(eepromOpt));

    // An option that was not given yields an empty text, which toInt() turns into 0, the value
    // that leaves the fault off in FaultPlan. Fields without an option here keep their defaults.
    FaultPlan &f = sim.faults();
    f.dropEvery = parser.value(dropOpt).toInt();
    f.delayMs = parser.value(delayOpt).toInt();
    f.corruptEvery = parser.value(corruptOpt).toInt();
    f.garbageEvery = parser.value(garbageOpt).toInt();
    f.silent = parser.isSet(silentOpt);
    f.asStation = parser.value(asOpt).toInt(nullptr, 16);
    f.splitMs = parser.value(splitOpt).toInt();
    f.stale = parser.isSet(staleOpt);
    f.nonHexEvery = parser.value(nonHexOpt).toInt();
    sim.setBaudRate(parser.value(baudOpt).toInt());

    const QString link = parser.isSet(linkOpt) ? parser.value(linkOpt) : defaultLinkPath();
    if (!sim.open(link, &error)) {
        fprintf(stderr, "drive-sim: %s\n", qPrintable(error));
        return 1;
    }
    sim.setLiveValues(!parser.isSet(staticOpt));
    // Queued, so that quitting waits for a later pass of the event loop: the handler that ran the
    // command can still pass its answer on before the loop ends.
    QObject::connect(&sim, &DriveSim::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // A variable rather than a plain function, because the stdin and control handlers hold a
    // reference to it. Assigning it anew further down, once the far ends exist, changes what both
    // handlers call.
    std::function<QString(const QString &)> answer = [&](const QString &line) {
        return sim.command(line);
    };

    // Commands on stdin, one per line; end of input leaves the drive running.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray stdinBuffer;
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, [&] {
        char chunk[512];
        // One read may bring part of a line or several lines. Whole lines are answered in order
        // and the rest stays in stdinBuffer: after "stats\nge" the drive answers "stats" and keeps
        // "ge" until its line end arrives.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // again and again. A read error ends the input the same way.
            stdinNotifier.setEnabled(false);
            return;
        }
        stdinBuffer.append(chunk, int(n));
        int end;
        while ((end = stdinBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(stdinBuffer.left(end)).trimmed();
            stdinBuffer.remove(0, end + 1);
            // Blank lines get no answer, so a caller that counts one answer per command must not
            // send them.
            if (!line.isEmpty())
                say(answer(line));
        }
    });

    QLocalServer control;
    if (parser.isSet(controlOpt)) {
        control.setSocketOptions(QLocalServer::UserAccessOption);
        // A socket file left behind by a run that crashed would make listen() fail, so the name is
        // cleared first.
        QLocalServer::removeServer(parser.value(controlOpt));
        if (!control.listen(parser.value(controlOpt))) {
            fprintf(stderr, "drive-sim: control socket: %s\n", qPrintable(control.errorString()));
            return 1;
        }
        QObject::connect(&control, &QLocalServer::newConnection, [&] {
            // One signal may stand for several waiting connections, hence the loop. Each socket
            // deletes itself once its client leaves.
            while (QLocalSocket *s = control.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                // The socket is captured by value because the loop variable moves on to the next
                // connection, and `answer` by reference so that the later assignment is seen here
                // too. An incomplete line stays in the socket's own buffer until canReadLine()
                // finds its end, so no separate buffer is needed.
                QObject::connect(s, &QLocalSocket::readyRead, s, [s, &answer] {
                    while (s->canReadLine()) {
                        const QString line = QString::fromLatin1(s->readLine()).trimmed();
                        if (!line.isEmpty())
                            s->write((answer(line) + QLatin1Char('\n')).toLatin1());
                    }
                });
            }
        });
    }

    // The CAN far end answers its own "can" commands; everything else goes to the drive.
    std::unique_ptr<CanFarEnd> canFarEnd;
    if (parser.isSet(canOpt)) {
        CanFarEnd::Options o;
        o.rate = parser.value(canRateOpt).toInt();
        o.steps = parser.value(canStepsOpt).toLongLong();
        o.vout5Is32Bit = parser.isSet(canWideOpt);
        // A rate that is not a number converts to 0 and is refused with the rest below 1. A frame
        // count of 0 is valid and means no end, so only negative counts are refused.
        if (o.rate < 1 || o.steps < 0) {
            fprintf(stderr, "drive-sim: bad --can-rate or --can-frames\n");
            return 2;
        }
        canFarEnd = std::make_unique<CanFarEnd>(o);
        if (!canFarEnd->listen(parser.value(canOpt), &error)) {
            fprintf(stderr, "drive-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    // The direct links' far ends answer their own "usb" and "spi" commands.
    std::vector<std::unique_ptr<DirectFarEnd>> directFarEnds;
    const auto serveDirect = [&](DirectFarEnd *farEnd, const QCommandLineOption &option) {
        // Ownership passes to the list before listen() is tried, so a far end that fails to listen
        // is still freed. The list is declared after `sim` and is therefore destroyed first, while
        // the drive its far ends were given still exists.
        directFarEnds.emplace_back(farEnd);
        if (farEnd->listen(parser.value(option), &error))
            return true;
        fprintf(stderr, "drive-sim: %s\n", qPrintable(error));
        return false;
    };
    if (parser.isSet(usbOpt) && !serveDirect(new UsbFarEnd(&sim), usbOpt))
        return 1;
    if (parser.isSet(spiOpt) && !serveDirect(new SpiFarEnd(&sim), spiOpt))
        return 1;
    // The direct far ends are asked first, then the CAN far end, and the drive takes what is left.
    // Without --can, a "can" line also goes to the drive, which then has to answer it.
    answer = [&](const QString &line) {
        for (const auto &farEnd : directFarEnds)
            if (farEnd->handles(line))
                return farEnd->command(line);
        return canFarEnd && CanFarEnd::handles(line) ? canFarEnd->command(line) : sim.command(line);
    };

    say(QStringLiteral("pty ") + sim.ptyPath());
    if (canFarEnd)
        say(QStringLiteral("can ") + parser.value(canOpt));
    if (parser.isSet(usbOpt))
        say(QStringLiteral("usb ") + parser.value(usbOpt));
    if (parser.isSet(spiOpt))
        say(QStringLiteral("usbspi ") + parser.value(spiOpt));
    say(QStringLiteral("link ") + link);
    // Must stay the last line of the start-up output: SimProcess::start() reads up to it and takes
    // the next line as the answer to its first command. By now the link and the requested sockets
    // are all open.
    say(QStringLiteral("ready"));
    return app.exec();
}
