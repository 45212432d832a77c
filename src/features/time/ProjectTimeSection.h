#pragma once

// The time section of the project detail: the project's total, the user's part when others
// have time too, the time per task (largest first), and the CSV export into Downloads.
// Everyone's time comes from the backend while online (read when the section opens and again
// when the user's own entries on the project change); offline only the user's own time shows.

#include "core/Clock.h"
#include "features/tasks/TasksViewActions.h"
#include "features/time/SecondTicker.h"
#include "features/time/TimeRules.h"
#include "i18n/Language.h"
#include "services/Exports.h"

#include <QObject>
#include <QVariantList>

namespace kelu::time
{

// What the section reads from the backend.
class ProjectTimeReads
{
public:
    virtual ~ProjectTimeReads() = default;
    // Everyone's rows; nothing on any failure.
    virtual QCoro::Task<std::optional<QList<TimeRow>>> totals(QString projectId) = 0;
    // The project's members with their names; empty on any failure.
    virtual QCoro::Task<QList<sync::ShareMember>> members(QString projectId) = 0;
};

// The reads from the backend: `project_time_totals` and the sharing service's members.
class BackendProjectTimeReads final : public ProjectTimeReads
{
public:
    // Both must outlive this object.
    BackendProjectTimeReads(sync::BackendClient& backend, sync::SharingService& sharing)
        : m_backend(backend), m_sharing(sharing)
    {
    }
    QCoro::Task<std::optional<QList<TimeRow>>> totals(QString projectId) override;
    QCoro::Task<QList<sync::ShareMember>> members(QString projectId) override;

private:
    sync::BackendClient& m_backend;
    sync::SharingService& m_sharing;
};

class ProjectTimeSection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    // "" unless the user and someone else both have time.
    Q_PROPERTY(QString mineText READ mineText NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // Each: taskId, title, durationText.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportChanged)
    // The last export's line, and whether it tells of a failure.
    Q_PROPERTY(QString resultText READ resultText NOTIFY exportChanged)
    Q_PROPERTY(bool resultFailed READ resultFailed NOTIFY exportChanged)

public:
    ProjectTimeSection(tasks::TasksViewActions& actions, ProjectTimeReads& reads, services::Exports& exports,
                       const core::Clock& clock, core::Scheduler& scheduler, QObject* parent = nullptr);
    ~ProjectTimeSection() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    QString projectId() const { return m_projectId; }
    // The project shown ("" when no project detail is open).
    void setProjectId(const QString& projectId);

    QString totalText() const;
    QString mineText() const;
    bool offline() const { return m_offline; }
    QVariantList rows() const;
    bool canExport() const { return !m_time.rows.isEmpty() && !m_exporting; }
    bool exporting() const { return m_exporting; }
    QString resultText() const { return m_resultText; }
    bool resultFailed() const { return m_resultFailed; }

    // Whether anyone else's time is counted now.
    bool othersHaveTime() const { return m_time.othersHave; }

    // Writes the CSV report into Downloads; the result line tells where it went.
    Q_INVOKABLE void exportCsv();

signals:
    void changed();
    void exportChanged();
    void totalsRead();

private:
    void snapshotChanged(const sync::SnapshotPtr& snapshot);
    void recount();
    void readTotals();
    QCoro::Task<> runTotalsRead(QString projectId, quint64 read);
    QCoro::Task<> runExport(QString projectId, quint64 generation);
    QString text(const QString& key, const QVariantMap& values = {}) const;

    tasks::TasksViewActions& m_actions;
    ProjectTimeReads& m_reads;
    services::Exports& m_exports;
    const core::Clock& m_clock;
    SecondTicker m_ticker;
    std::function<void()> m_unsubscribe;
    i18n::Language m_language = i18n::Language::German;

    sync::SnapshotPtr m_snapshot;
    QString m_projectId;
    quint64 m_generation = 0; // each project shown; answers for an older one are dropped
    quint64 m_totalsRead = 0; // the newest read wins
    std::optional<QList<TimeRow>> m_backendRows;
    bool m_offline = false;
    ProjectTime m_time;
    bool m_exporting = false;
    QString m_resultText;
    bool m_resultFailed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelu::time
