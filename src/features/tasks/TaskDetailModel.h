#pragma once

// The task detail: one task open in place of the list, every field editable. Each edit goes
// through the data service as its own undoable action (Ctrl+Z in the view undoes it); the
// detail shows no toast of its own. The project's members (for the assignee) are read when
// the detail opens and when the task's project changes; the history is read 300 ms after the
// detail opens and after every new state of the data, the last pending read winning.

#include "core/Scheduler.h"
#include "features/tasks/TaskContext.h"
#include "features/tasks/TasksViewActions.h"
#include "i18n/Language.h"
#include "sync/engine/Sharing.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace kelu::tasks
{

// What the detail reads from the backend.
class TaskDetailReads
{
public:
    virtual ~TaskDetailReads() = default;
    // Empty on any failure.
    virtual QCoro::Task<QList<sync::ShareMember>> members(QString projectId) = 0;
    // Nothing on any failure.
    virtual QCoro::Task<std::optional<QList<sync::ActionLogEntry>>> history(QString taskId) = 0;
};

inline constexpr qint64 kHistoryDelayMs = 300;
inline constexpr qint64 kNotesDelayMs = 1000;

class TaskDetailModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString taskId READ taskId NOTIFY openChanged)
    // title, status, priority, notes, isSubtask, projectId, listId, responsible, hasProject,
    // hasDate, dueLabel, repeats
    Q_PROPERTY(QVariantMap task READ task NOTIFY changed)
    // Each: id ("" for none), name.
    Q_PROPERTY(QVariantList projects READ projects NOTIFY changed)
    Q_PROPERTY(QVariantList lists READ lists NOTIFY changed)
    // Each: id, name.
    Q_PROPERTY(QVariantList assignees READ assignees NOTIFY changed)
    // The repeat select: each option id (a preset's name), name, enabled; the stored rule's
    // preset; whether it can be used (top-level with a due date).
    Q_PROPERTY(QVariantList repeatOptions READ repeatOptions NOTIFY changed)
    Q_PROPERTY(QString repeatValue READ repeatValue NOTIFY changed)
    Q_PROPERTY(bool repeatEnabled READ repeatEnabled NOTIFY changed)
    // Each: id, title, done, label (the checkbox's accessible name).
    Q_PROPERTY(QVariantList subtasks READ subtasks NOTIFY changed)
    // "loading", "error", "empty" or "ready".
    Q_PROPERTY(QString historyState READ historyState NOTIFY historyChanged)
    // Each: text, time, undone.
    Q_PROPERTY(QVariantList history READ history NOTIFY historyChanged)
    Q_PROPERTY(int titleMaxLength READ titleMaxLength CONSTANT)
    Q_PROPERTY(int notesMaxLength READ notesMaxLength CONSTANT)

public:
    TaskDetailModel(TasksViewActions& actions, TaskDetailReads& reads, const core::Clock& clock,
                    core::Scheduler& scheduler, QObject* parent = nullptr);
    ~TaskDetailModel() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    bool isOpen() const { return !m_taskId.isEmpty(); }
    QString taskId() const { return m_taskId; }
    QVariantMap task() const;
    QVariantList projects() const;
    QVariantList lists() const;
    QVariantList assignees() const;
    QVariantList subtasks() const;
    QVariantList repeatOptions() const;
    QString repeatValue() const;
    bool repeatEnabled() const;
    QString historyState() const { return m_historyState; }
    QVariantList history() const;
    int titleMaxLength() const;
    int notesMaxLength() const;

    Q_INVOKABLE void open(const QString& taskId);
    // Commits pending notes, then closes (the back button, Escape).
    Q_INVOKABLE void close();

    // Each answers whether something was dispatched.
    Q_INVOKABLE bool commitTitle(const QString& typed);
    // Typing in the notes: committed 1000 ms after the last change, or at once by commitNotes.
    Q_INVOKABLE void editNotes(const QString& typed);
    Q_INVOKABLE bool commitNotes();
    Q_INVOKABLE bool setStatus(const QString& status);
    Q_INVOKABLE bool setPriority(int priority);
    // "" for none.
    Q_INVOKABLE bool setProject(const QString& projectId);
    Q_INVOKABLE bool setList(const QString& listId);
    Q_INVOKABLE bool setAssignee(const QString& personId);
    // A preset's name ("none", "daily", …): the rule it makes for the current due date.
    Q_INVOKABLE bool setRepeat(const QString& preset);
    Q_INVOKABLE bool toggleSubtask(const QString& subtaskId);
    Q_INVOKABLE bool addSubtask(const QString& title);

signals:
    void changed();
    void openChanged();
    void historyChanged();

private:
    void snapshotChanged(const sync::SnapshotPtr& snapshot);
    const sync::Task* current() const;
    QList<sync::Task> subtaskRows() const;
    bool run(const QString& name, const QJsonObject& payload);
    bool update(const QJsonObject& patch);
    void scheduleHistory();
    QCoro::Task<> readHistory(quint64 generation);
    QCoro::Task<> readMembers(QString projectId, quint64 generation);
    QString text(const QString& key, const QVariantMap& values = {}) const;
    QString historyText(const sync::ActionLogEntry& entry) const;

    TasksViewActions& m_actions;
    TaskDetailReads& m_reads;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    std::function<void()> m_unsubscribe;
    i18n::Language m_language = i18n::Language::German;

    sync::SnapshotPtr m_snapshot;
    TaskContext m_context;
    QString m_taskId;
    quint64 m_generation = 0; // each opening; answers for an older one are dropped
    std::optional<QString> m_membersFor;
    QList<sync::ShareMember> m_members;
    std::optional<QString> m_pendingNotes;
    core::TimerHandle m_notesTimer;
    core::TimerHandle m_historyTimer;
    quint64 m_historyRead = 0;
    QString m_historyState = QStringLiteral("loading");
    QList<sync::ActionLogEntry> m_history;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelu::tasks
