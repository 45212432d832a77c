/*
 * Parses the command line and does one of three things: creates the configuration, prints its
 * publishable key, or runs the gateway until a signal ends the event loop. Errors go to stderr, so
 * stdout carries just the result a script reads. The exit code is 2 for a wrong command line, 1
 * when the work itself fails and 0 on success.
 */
#include "app/ConfigFile.h"
#include "app/Gateway.h"
#include "app/SignalQuit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace kelu::backend;

namespace
{

// An existing file is also a success and its contents are not checked, so start scripts can call
// this every time. The options given are then ignored.
int initConfig(const QCommandLineParser& parser, const QString& path)
{
    InitialConfig initial;
    initial.conninfo = parser.value(QStringLiteral("conninfo")).toUtf8();
    initial.publicUrl = parser.value(QStringLiteral("public-url"));
    initial.mailDir = parser.value(QStringLiteral("mail-dir"));
    bool created = false;
    if (const std::optional<QString> error = createConfigFile(path, initial, &created)) {
        QTextStream(stderr) << "kelu-backend: " << *error << '\n';
        return 1;
    }
    QTextStream(stdout) << (created ? "kelu-backend: configuration created at "
                                    : "kelu-backend: configuration kept at ")
                        << path << '\n';
    return 0;
}

// For start scripts: the key clients send, read from a configuration that passes every check
// the gateway makes; nothing else of the file is printed.
int printPublishableKey(const QString& path)
{
    // The environment counts too: an invalid KELU_BACKEND_PORT makes this command fail as well.
    const std::variant<GatewayConfig, QString> config = readConfigFile(path);
    if (const QString* error = std::get_if<QString>(&config)) {
        QTextStream(stderr) << "kelu-backend: " << *error << '\n';
        return 1;
    }
    QTextStream(stdout) << std::get<GatewayConfig>(config).publishableKey << '\n';
    return 0;
}

int run(QCoreApplication& app, const QString& path, bool devMailbox)
{
    std::variant<GatewayConfig, QString> config = readConfigFile(path);
    if (const QString* error = std::get_if<QString>(&config)) {
        QTextStream(stderr) << "kelu-backend: " << *error << '\n';
        return 1;
    }
    // The switch can turn the mailbox on but not off: without it, the file's own setting stands.
    // Gateway::start() still refuses it on an address that is not loopback.
    if (devMailbox)
        std::get<GatewayConfig>(config).devMailbox = true;
    // Built before the gateway and so destroyed after it: the handlers are in place during start()
    // and still there while the gateway shuts down. A signal that comes before exec() leaves its
    // byte waiting in the socket, and the loop quits once it runs.
    SignalQuit signalQuit;
    Gateway gateway(std::get<GatewayConfig>(std::move(config)));
    if (!gateway.start()) {
        QTextStream(stderr) << "kelu-backend: " << gateway.errorString() << '\n';
        return 1;
    }
    // Start scripts wait for this line.
    QTextStream(stdout) << "kelu-backend listening on " << gateway.listeningUrl() << Qt::endl;
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelu-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the hosted backend of Kelu Widget."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("init-config: create the configuration file if it is missing.\n"
                       "publishable-key: print the configuration's publishable key."),
        QStringLiteral("[init-config|publishable-key]"));
    parser.addOptions({
        {QStringLiteral("config"), QStringLiteral("The configuration file."), QStringLiteral("file")},
        {QStringLiteral("conninfo"), QStringLiteral("init-config: the database's libpq connection string."),
         QStringLiteral("conninfo")},
        {QStringLiteral("public-url"), QStringLiteral("init-config: the base address clients use."),
         QStringLiteral("url")},
        {QStringLiteral("mail-dir"), QStringLiteral("init-config: the folder outgoing mail is written to."),
         QStringLiteral("folder")},
        {QStringLiteral("dev-mailbox"),
         QStringLiteral("Local development: list the mail folder at /mailbox (loopback only).")},
    });
    // Ends the program itself for --help and for unknown options, so the code below sees a line
    // that parsed.
    parser.process(app);

    const QString path = parser.value(QStringLiteral("config"));
    if (path.isEmpty()) {
        QTextStream(stderr) << "kelu-backend: --config <file> is required\n";
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    // The whole list is compared, so "init-config extra" matches neither command and ends as
    // unknown with exit code 2. With no command at all, the gateway runs.
    if (positional == QStringList{QStringLiteral("init-config")})
        return initConfig(parser, path);
    if (positional == QStringList{QStringLiteral("publishable-key")})
        return printPublishableKey(path);
    if (!positional.isEmpty()) {
        QTextStream(stderr) << "kelu-backend: unknown command " << positional.join(u' ') << '\n';
        return 2;
    }
    return run(app, path, parser.isSet(QStringLiteral("dev-mailbox")));
}
