#pragma once

// The projects view without its drawing: the list of active projects as cards (grouped by
// area when there are areas) with the archive, the create form with its templates and target
// dates, and the detail of one project with its status, target date, milestones and tasks.
// Every change is a named action dispatched to the data service, with its toast and undo;
// everything shown is derived again from each new snapshot.

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "features/projects/ProjectStatus.h"
#include "features/tasks/DatePickerModel.h"
#include "features/tasks/TaskContext.h"
#include "features/tasks/TasksViewActions.h"
#include "features/tasks/Toast.h"
#include "i18n/Language.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace kelu::projects
{

class ProjectsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    // "list", "create", "detail" or "area".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)

    // The list. Each group: id ("" for projects without area, and for the single group when
    // there are no areas), name, color, countText, label, cards; each card: id, name, color,
    // statusText, statusTone, manual, progress (0–1), progressText, openText, targetText, label.
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool grouped READ grouped NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // Each: id, name, color, restoreLabel.
    Q_PROPERTY(QVariantList archive READ archive NOTIFY changed)
    Q_PROPERTY(bool archiveShown READ archiveShown WRITE setArchiveShown NOTIFY changed)
    Q_PROPERTY(QString archiveToggleText READ archiveToggleText NOTIFY changed)

    // The create form. Target choices: date, label; templates: key, name, summary, count.
    Q_PROPERTY(QString createName READ createName NOTIFY stateChanged)
    Q_PROPERTY(QStringList colors READ colors CONSTANT)
    Q_PROPERTY(QVariantList targetChoices READ targetChoices NOTIFY changed)
    Q_PROPERTY(QVariantList templates READ templates NOTIFY changed)
    Q_PROPERTY(QString createTarget READ createTarget NOTIFY createChanged)
    // The picked date's label when it is none of the month ends, else "".
    Q_PROPERTY(QString createPickedLabel READ createPickedLabel NOTIFY createChanged)
    Q_PROPERTY(int nameMaxLength READ nameMaxLength CONSTANT)
    Q_PROPERTY(int milestoneMaxLength READ milestoneMaxLength CONSTANT)
    Q_PROPERTY(int taskMaxLength READ taskMaxLength CONSTANT)

    // The detail: exists, id, name, color, archived, statusText, statusTone, manual,
    // progress, progressText, open, overdue, targetText, targetLabel, statusValue ("" for
    // automatic), statusOptions (id, name), hasAreas, areaId, areas (id, name), milestones
    // (id, title, done, dateText, doneLabel, deleteLabel), openText, taskLabel, groups (status,
    // title, tasks: id, title, done, dateText, overdue, checkLabel), canEdit (false for a
    // viewer: every changing control is disabled).
    Q_PROPERTY(QString projectId READ projectId NOTIFY stateChanged)
    // The area the area detail shows.
    Q_PROPERTY(QString areaId READ areaId NOTIFY stateChanged)
    Q_PROPERTY(int areaNameMaxLength READ areaNameMaxLength CONSTANT)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)

    // Target dates and milestone dates are chosen here.
    Q_PROPERTY(kelu::tasks::DatePickerModel* picker READ picker CONSTANT)

    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastCanUndo READ toastCanUndo NOTIFY toastChanged)

public:
    // `actions`, `clock` and `scheduler` must outlive the model (the toast's timer runs on
    // `scheduler`).
    ProjectsViewModel(tasks::TasksViewActions& actions, const core::Clock& clock, core::Scheduler& scheduler,
                      QObject* parent = nullptr);
    ~ProjectsViewModel() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    // The picker's texts.
    void setTranslator(i18n::Translator* translator) { m_picker.setTranslator(translator); }
    bool ready() const { return m_ready; }
    QString state() const { return m_state; }

    QString countText() const { return m_countText; }
    bool grouped() const { return m_grouped; }
    QVariantList groups() const { return m_groups; }
    bool empty() const { return m_empty; }
    QVariantList archive() const { return m_archive; }
    bool archiveShown() const { return m_archiveShown; }
    void setArchiveShown(bool shown);
    QString archiveToggleText() const;

    QString createName() const { return m_createName; }
    QStringList colors() const;
    QVariantList targetChoices() const { return m_targetChoices; }
    QVariantList templates() const { return m_templates; }
    QString createTarget() const { return m_createTarget; }
    QString createPickedLabel() const;
    int nameMaxLength() const;
    int milestoneMaxLength() const;
    int taskMaxLength() const;

    QString projectId() const { return m_projectId; }
    QString areaId() const { return m_areaId; }
    int areaNameMaxLength() const;
    QVariantMap detail() const { return m_detail; }
    tasks::DatePickerModel* picker() { return &m_picker; }

    bool toastVisible() const { return m_toast.isVisible(); }
    QString toastText() const { return m_toast.text(); }
    bool toastCanUndo() const { return m_toast.canUndo(); }
    // A message of a part shown inside the view (the overview, the area detail) in the view's
    // toast, undoable when a mutation comes with it.
    void announce(QString text, std::optional<sync::Mutation> mutation = std::nullopt)
    {
        showToast(std::move(text), std::move(mutation));
    }

    // -- Navigation. The panel shows the view: a project id opens its detail, a create
    // request the form (with the name given), anything else the list.
    void show(const QJsonValue& target);
    Q_INVOKABLE void showList();
    Q_INVOKABLE void openCreate(const QString& name = {});
    Q_INVOKABLE void openDetail(const QString& projectId);
    Q_INVOKABLE void openArea(const QString& areaId);
    // A new area from the list's form: its detail opens. Answers whether it was created.
    Q_INVOKABLE bool createArea(const QString& name);
    // The view goes away: the toast ends with it.
    Q_INVOKABLE void close();

    // The user's role in the shown project, as its members section learnt it ("" while
    // unknown). A viewer changes nothing in the detail.
    void setOwnRole(const QString& role);

    // -- Create form
    Q_INVOKABLE void setCreateTarget(const QString& date);
    // Opens the picker for the form's target date (no past dates).
    Q_INVOKABLE void pickCreateTarget();
    // Answers whether the project was created (the form stays open otherwise).
    Q_INVOKABLE bool submitCreate(const QString& name, int colorIndex, const QString& templateKey);

    // -- Detail. Each answers whether something was dispatched.
    Q_INVOKABLE bool rename(const QString& name);
    Q_INVOKABLE bool setArchived(const QString& projectId, bool archived);
    Q_INVOKABLE void pickTarget();
    // "" for automatic.
    Q_INVOKABLE bool setStatus(const QString& status);
    // "" for none.
    Q_INVOKABLE bool setArea(const QString& areaId);
    Q_INVOKABLE bool addMilestone(const QString& title);
    Q_INVOKABLE bool toggleMilestone(const QString& milestoneId);
    Q_INVOKABLE void pickMilestoneDate(const QString& milestoneId);
    Q_INVOKABLE bool deleteMilestone(const QString& milestoneId);
    Q_INVOKABLE bool addTask(const QString& title);
    Q_INVOKABLE bool toggleTask(const QString& taskId);

    // -- Toast and undo
    Q_INVOKABLE void undoToast();
    Q_INVOKABLE void closeToast();
    // Ctrl+Z: answers whether anything was undone.
    Q_INVOKABLE bool undoShortcut();

signals:
    void changed();
    void stateChanged();
    void createChanged();
    void toastChanged();
    void languageChanged();

private:
    enum class PickerUse { None, CreateTarget, Target, Milestone };

    void derive();
    void deriveList(const QList<sync::Project>& projects);
    void deriveDetail();
    QVariantMap card(const ProjectSummary& summary) const;
    std::optional<sync::Mutation> run(QStringView action, const QJsonObject& payload);
    bool runWithToast(QStringView action, const QJsonObject& payload, const QString& toast);
    void showToast(QString text, std::optional<sync::Mutation> mutation = std::nullopt);
    void setState(const QString& state);
    void picked();
    const sync::Project* findProject(const QString& id) const;
    // The shown project, when the user may change it.
    const sync::Project* editableProject() const;
    QString text(const QString& key, const QVariantMap& values = {}) const;
    QString dateText(const QString& isoDate) const;

    tasks::TasksViewActions& m_actions;
    const core::Clock& m_clock;
    std::function<void()> m_unsubscribe;
    i18n::Language m_language = i18n::Language::German;
    tasks::Toast m_toast;
    tasks::DatePickerModel m_picker;
    PickerUse m_pickerUse = PickerUse::None;
    QString m_pickerMilestone;
    int m_deferred = 0;

    QString m_state = QStringLiteral("list");
    QString m_projectId;
    QString m_areaId;
    QString m_ownRole;
    QString m_createName;
    QString m_createTarget;
    bool m_archiveShown = false;

    // Derived from the latest snapshot.
    sync::SnapshotPtr m_snapshot;
    tasks::TaskContext m_context;
    bool m_ready = false;
    QString m_countText;
    bool m_grouped = false;
    bool m_empty = true;
    QVariantList m_groups;
    QVariantList m_archive;
    QVariantList m_targetChoices;
    QVariantList m_templates;
    QVariantMap m_detail;
};

} // namespace kelu::projects
