/*
 * Creates a randomly named database by running the pg script as a child process, and drops it the
 * same way. The constructor does not throw: each failing step stores a text in m_error, which is
 * what ok() looks at, so callers check it before using conninfo(). All calls block until the
 * script ends or times out.
 */
#include "devtools/ScratchDatabase.h"

#include <QProcess>
#include <QRandomGenerator>

namespace kelu::backend
{

// The random 64-bit number is padded to 16 hex digits, so 255 would give kelu_t_00000000000000ff.
ScratchDatabase::ScratchDatabase(const QString& repository, const QString& clusterDir)
    : m_script(qEnvironmentVariable("KELU_REPO", repository) + QStringLiteral("/backend/scripts/pg")),
      m_clusterDir(qEnvironmentVariable("KELU_PG_DIR", clusterDir)),
      m_name(
          QStringLiteral("kelu_t_%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')))
{
    const Output created = pg({QStringLiteral("createdb"), m_name});
    if (!created.ok) {
        m_error = QStringLiteral("pg createdb failed (is the cluster in %1 started?): %2")
                      .arg(m_clusterDir, created.err);
        return;
    }
    // Set before the connection string is fetched, so that the destructor drops the database even
    // if that next step fails.
    m_created = true;
    const Output conninfo = pg({QStringLiteral("conninfo"), m_name});
    if (!conninfo.ok || conninfo.out.isEmpty()) {
        m_error = QStringLiteral("pg conninfo failed: %1").arg(conninfo.err);
        return;
    }
    m_conninfo = conninfo.out.toUtf8();
}

ScratchDatabase::~ScratchDatabase()
{
    if (m_created)
        pg({QStringLiteral("dropdb"), m_name});
}

// ON_ERROR_STOP lets failing SQL show up as a non-zero exit code, and so as ok == false.
ScratchDatabase::Output ScratchDatabase::sql(const QString& query) const
{
    return pg({QStringLiteral("psql"), m_name, QStringLiteral("-At"), QStringLiteral("-v"),
               QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), query});
}

ScratchDatabase::Output ScratchDatabase::pg(const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELU_PG_DIR"), m_clusterDir);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(m_script, arguments);
    Output result;
    // Allows 10 seconds to start and 3 minutes to finish. The killed process is waited for so that
    // it is not still running when the QProcess is destroyed.
    if (!process.waitForStarted(10000) || !process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("pg %1 did not finish").arg(arguments.join(u' '));
        return result;
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

} // namespace kelu::backend
