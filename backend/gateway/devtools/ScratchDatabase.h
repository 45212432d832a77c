#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelu::backend
{

// A throw-away database in a private cluster (the folder KELU_PG_DIR), created and migrated
// through the repository's `backend/scripts/pg` and dropped again by the destructor. Tests
// and measuring tools use it; the program never does.
class ScratchDatabase
{
public:
    // `repository` holds backend/scripts/pg (KELU_REPO overrides it); the cluster lives in
    // `clusterDir` (KELU_PG_DIR overrides it).
    ScratchDatabase(const QString& repository, const QString& clusterDir);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // False (with error()) when the database could not be made.
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QString& name() const { return m_name; }
    // The gateway role's connection string.
    const QByteArray& conninfo() const { return m_conninfo; }

    struct Output {
        bool ok = false;
        QString out; // what `psql -At` printed
        QString err;
    };
    // Runs SQL as the cluster's superuser, for set-up that no client may do.
    Output sql(const QString& query) const;

private:
    Output pg(const QStringList& arguments) const;

    QString m_script;
    QString m_clusterDir;
    QString m_name;
    QByteArray m_conninfo;
    QString m_error;
    bool m_created = false;
};

} // namespace kelu::backend
