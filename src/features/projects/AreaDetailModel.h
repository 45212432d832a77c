#pragma once

// The detail of one area: its name (renamed in place), archive and delete, notes committed
// when the field is left, its active projects and custom lists with the choices to assign
// others or to take them out. Every change is a named action with its toast in the projects
// view; the members come from the sharing section beside it.

#include "core/Clock.h"
#include "features/tasks/TaskContext.h"
#include "features/tasks/TasksViewActions.h"
#include "i18n/Language.h"

#include <QObject>
#include <QVariantList>

namespace kelu::projects
{

class AreaDetailModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QString areaId READ areaId NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString color READ color NOTIFY changed)
    Q_PROPERTY(bool archived READ archived NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString menuLabel READ menuLabel NOTIFY changed)
    Q_PROPERTY(int nameMaxLength READ nameMaxLength CONSTANT)
    Q_PROPERTY(int notesMaxLength READ notesMaxLength CONSTANT)
    // Projects: the cards of the projects view, each with unassignLabel; "{{count}} Projekt(e)".
    Q_PROPERTY(QVariantList projects READ projects NOTIFY changed)
    Q_PROPERTY(QString projectCountText READ projectCountText NOTIFY changed)
    // The choices of the assign selects, each id and name.
    Q_PROPERTY(QVariantList otherProjects READ otherProjects NOTIFY changed)
    // Lists: id, name, unassignLabel.
    Q_PROPERTY(QVariantList lists READ lists NOTIFY changed)
    Q_PROPERTY(QVariantList otherLists READ otherLists NOTIFY changed)

public:
    using ToastSink = std::function<void(QString, std::optional<sync::Mutation>)>;

    AreaDetailModel(tasks::TasksViewActions& actions, const core::Clock& clock, QObject* parent = nullptr);
    ~AreaDetailModel() override;

    void setToastSink(ToastSink sink) { m_toast = std::move(sink); }

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    QString areaId() const { return m_areaId; }
    // The area shown ("" when none is).
    void setAreaId(const QString& areaId);

    bool exists() const { return area() != nullptr; }
    QString name() const;
    QString color() const;
    bool archived() const;
    QString notes() const;
    QString menuLabel() const;
    int nameMaxLength() const;
    int notesMaxLength() const;
    QVariantList projects() const { return m_projects; }
    QString projectCountText() const { return m_projectCountText; }
    QVariantList otherProjects() const { return m_otherProjects; }
    QVariantList lists() const { return m_lists; }
    QVariantList otherLists() const { return m_otherLists; }

    // Each answers whether something was dispatched.
    Q_INVOKABLE bool rename(const QString& name);
    Q_INVOKABLE bool setArchived(bool archived);
    // On success the detail is done: `removed` follows.
    Q_INVOKABLE bool remove();
    Q_INVOKABLE bool commitNotes(const QString& typed);
    Q_INVOKABLE bool assignProject(const QString& projectId);
    Q_INVOKABLE bool unassignProject(const QString& projectId);
    Q_INVOKABLE bool assignList(const QString& listId);
    Q_INVOKABLE bool unassignList(const QString& listId);

signals:
    void changed();
    void removed();

private:
    void derive();
    const sync::Client* area() const;
    // `toastName` is taken by value: the record it comes from goes with the old snapshot.
    bool run(QStringView action, const QJsonObject& payload, const QString& toastKey, QString toastName);
    QString text(const QString& key, const QVariantMap& values = {}) const;

    tasks::TasksViewActions& m_actions;
    const core::Clock& m_clock;
    std::function<void()> m_unsubscribe;
    ToastSink m_toast;
    i18n::Language m_language = i18n::Language::German;
    QString m_areaId;
    sync::SnapshotPtr m_snapshot;
    QVariantList m_projects;
    QString m_projectCountText;
    QVariantList m_otherProjects;
    QVariantList m_lists;
    QVariantList m_otherLists;
};

} // namespace kelu::projects
