#pragma once

// The composer's state besides its title (which the inline token field holds): the due
// (date, time, duration), the project and the priority, with the texts of its three pills.
// The due belongs to the shown list: it starts at that list's default date.

#include "i18n/Language.h"
#include "sync/domain/Due.h"
#include "sync/domain/Records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace kelu::tasks
{

class TasksViewComposer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString date READ date NOTIFY changed)
    Q_PROPERTY(QString time READ time NOTIFY changed)
    // 0 without a duration.
    Q_PROPERTY(int durationMin READ durationMin NOTIFY changed)
    Q_PROPERTY(bool hasDate READ hasDate NOTIFY changed)
    // The date the shown list starts with (empty for none).
    Q_PROPERTY(QString defaultDate READ defaultDate NOTIFY changed)
    // Empty for none.
    Q_PROPERTY(QString projectId READ projectId NOTIFY changed)
    Q_PROPERTY(int priority READ priority NOTIFY changed)
    // The pills: the due label or "Datum wählen"; the project's name or "Kein Projekt" (with
    // its colour, empty for none); the priority's name.
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY changed)
    Q_PROPERTY(QString projectName READ projectName NOTIFY changed)
    Q_PROPERTY(QString projectColor READ projectColor NOTIFY changed)
    Q_PROPERTY(QString priorityLabel READ priorityLabel NOTIFY changed)
    // The project popover's entries after "Kein Projekt": every active project in name
    // order, each {id, name, color}.
    Q_PROPERTY(QVariantList projectChoices READ projectChoices NOTIFY changed)
    // The priority popover's entries, lowest first, each {value, label}.
    Q_PROPERTY(QVariantList priorityChoices READ priorityChoices NOTIFY changed)

public:
    explicit TasksViewComposer(QObject* parent = nullptr);

    QString date() const { return m_due.date; }
    QString time() const { return m_due.time; }
    int durationMin() const { return m_due.durationMin.value_or(0); }
    bool hasDate() const { return m_due.hasDate(); }
    QString defaultDate() const { return m_defaultDate; }
    QString projectId() const { return m_projectId; }
    int priority() const { return m_priority; }
    QString dateLabel() const;
    QString projectName() const;
    QString projectColor() const;
    QString priorityLabel() const;
    QVariantList projectChoices() const;
    QVariantList priorityChoices() const;

    // The due as the date picker edits it (a duration of 0 or less is none), normalised.
    Q_INVOKABLE void setDue(const QString& date, const QString& time = {}, int durationMin = 0);
    // A date picked through a date token replaces the whole due.
    Q_INVOKABLE void setTokenDate(const QString& date);
    // An empty id clears the project.
    Q_INVOKABLE void setProject(const QString& projectId);
    // One of the priorities (0 to 3); anything else is ignored.
    Q_INVOKABLE void setPriority(int priority);

    sync::DueValue due() const { return m_due; }

    // -- Driven by the view.

    // Back to the shown list's defaults: its date without time or duration, no project,
    // no priority.
    void reset();
    // The shown list's default date. `resetDue` puts the due back to it (another list was
    // shown); otherwise only an untouched due follows it (the day rolled over).
    void setDefaultDate(const QString& date, bool resetDue);
    // The language of the pill texts and the projects that can be chosen.
    void setLanguage(i18n::Language language);
    void setProjects(QList<sync::Project> activeProjects);

signals:
    void changed();

private:
    const sync::Project* project() const;
    void setDueValue(sync::DueValue due);

    i18n::Language m_language = i18n::Language::German;
    QList<sync::Project> m_projects;
    QString m_defaultDate;
    sync::DueValue m_due;
    QString m_projectId;
    int m_priority = 0;
};

} // namespace kelu::tasks
