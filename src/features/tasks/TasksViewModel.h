#pragma once

// The tasks view without its drawing: the tab row, the shown list in its main part and done
// section, the composer, list editing, completing with held rows, reordering, moving to
// other lists, rescheduling and the undo toast. Every change is a named action dispatched to
// the data service; everything shown is derived again from each new snapshot.

#include "features/tasks/HeldRows.h"
#include "features/tasks/SmartLists.h"
#include "features/tasks/TaskContext.h"
#include "features/tasks/TaskRowsModel.h"
#include "features/tasks/TaskRowsReorder.h"
#include "features/tasks/TasksViewActions.h"
#include "features/tasks/TasksViewComposer.h"
#include "features/tasks/TasksViewRules.h"
#include "features/tasks/TasksViewTabs.h"
#include "features/tasks/Toast.h"
#include "i18n/Language.h"
#include "core/Clock.h"
#include "core/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <optional>

namespace kelu::tasks
{

// A task made elsewhere (the palette) that the view announces when it opens.
struct RecentCreation {
    sync::Mutation mutation;
    QString message;
    QString taskId;
};

class TasksViewModel : public QObject
{
    Q_OBJECT
    // "de" or "en"; bound to the page's language.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    // False until the data service holds the user's data.
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

    Q_PROPERTY(kelu::tasks::TasksViewTabs* tabs READ tabs CONSTANT)
    Q_PROPERTY(kelu::tasks::TaskRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(kelu::tasks::TaskRowsModel* doneRows READ doneRows CONSTANT)
    Q_PROPERTY(kelu::tasks::TasksViewComposer* composer READ composer CONSTANT)

    // The shown list and its section header.
    Q_PROPERTY(QString listKey READ listKey NOTIFY changed)
    Q_PROPERTY(QString listName READ listName NOTIFY changed)
    Q_PROPERTY(bool customList READ customList NOTIFY changed)
    Q_PROPERTY(QString listId READ listId NOTIFY changed)
    Q_PROPERTY(int listCount READ listCount NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool canMoveListLeft READ canMoveListLeft NOTIFY changed)
    Q_PROPERTY(bool canMoveListRight READ canMoveListRight NOTIFY changed)

    // The done section: its rows are `doneRows`; shown when that has rows.
    Q_PROPERTY(bool doneSectionVisible READ doneSectionVisible NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(QString doneSectionText READ doneSectionText NOTIFY changed)
    Q_PROPERTY(bool doneExpanded READ doneExpanded WRITE setDoneExpanded NOTIFY changed)

    // The longest name a custom list may have.
    Q_PROPERTY(int listNameMaxLength READ listNameMaxLength CONSTANT)

    // The matrix, shown while the panel is in focus mode and the matrix is chosen. Each
    // quadrant: key, title, description, count (its open tasks), label, rows; each row: id,
    // title, meta, done, leaving, movable, targets (whether it can move to each quadrant, in
    // quadrant order).
    Q_PROPERTY(bool matrixChosen READ matrixChosen WRITE setMatrixChosen NOTIFY matrixChanged)
    Q_PROPERTY(QVariantList matrix READ matrix NOTIFY matrixChanged)

    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastCanUndo READ toastCanUndo NOTIFY toastChanged)

public:
    // `actions`, `clock` and `scheduler` must outlive the model.
    TasksViewModel(TasksViewActions& actions, const core::Clock& clock, core::Scheduler& scheduler,
                   QObject* parent = nullptr);
    ~TasksViewModel() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    bool ready() const { return m_header.ready; }

    TasksViewTabs* tabs() { return &m_tabs; }
    TaskRowsModel* rows() { return &m_rows; }
    TaskRowsModel* doneRows() { return &m_doneRows; }
    TasksViewComposer* composer() { return &m_composer; }
    // Today and the profile's zone as the view last derived them.
    const TaskContext& context() const { return m_context; }

    QString listKey() const { return m_listKey; }
    QString listName() const { return m_header.listName; }
    bool customList() const { return !m_header.listId.isEmpty(); }
    QString listId() const { return m_header.listId; }
    int listCount() const { return m_header.count; }
    QString countText() const { return m_header.countText; }
    QString emptyText() const { return m_header.emptyText; }
    bool canMoveListLeft() const { return m_header.canMoveLeft; }
    bool canMoveListRight() const { return m_header.canMoveRight; }
    bool doneSectionVisible() const { return m_header.doneCount > 0; }
    int doneCount() const { return m_header.doneCount; }
    QString doneSectionText() const { return m_header.doneText; }
    bool doneExpanded() const { return m_header.doneExpanded; }
    void setDoneExpanded(bool expanded);

    bool matrixChosen() const { return m_matrixChosen; }
    void setMatrixChosen(bool chosen);
    QVariantList matrix() const { return m_matrix; }

    bool toastVisible() const { return m_toast.isVisible(); }
    QString toastText() const { return m_toast.text(); }
    bool toastCanUndo() const { return m_toast.canUndo(); }
    // A message of a part shown inside the view (the task detail's timer) in the view's toast,
    // undoable when a mutation comes with it.
    void announce(QString text, std::optional<sync::Mutation> mutation = std::nullopt)
    {
        showToast(std::move(text), std::move(mutation));
    }
    // The mutation the toast would undo, for tests and for the owner.
    const std::optional<sync::Mutation>& toastMutation() const { return m_toast.mutation(); }

    // -- Opening and choosing lists

    // The panel shows the view: everything starts fresh on `listKey` (today when empty or
    // unknown), and a creation made elsewhere is announced at once.
    Q_INVOKABLE void show(const QString& listKey = {});
    void show(const QString& listKey, std::optional<RecentCreation> recent);
    // The view goes away: held rows and the toast end with it.
    Q_INVOKABLE void close();
    // Unknown keys are ignored.
    Q_INVOKABLE void selectList(const QString& listKey);
    // The composer's date in that list (empty for none).
    Q_INVOKABLE QString defaultDateFor(const QString& listKey) const;

    // -- Rows. Each answers whether an action was dispatched.

    Q_INVOKABLE bool complete(const QString& taskId);
    Q_INVOKABLE bool reopen(const QString& taskId);
    // The row's checkbox: completes an open task, reopens a done one (also while its row is
    // still held in place).
    Q_INVOKABLE bool toggleDone(const QString& taskId);
    // `position` is an index into the main list without the task.
    Q_INVOKABLE bool reorder(const QString& taskId, int position);
    // Dropped onto the main list's row at `rowIndex`, in its lower or upper half.
    Q_INVOKABLE bool dropOnRow(const QString& taskId, int rowIndex, bool lowerHalf);
    Q_INVOKABLE bool moveUp(const QString& taskId);
    Q_INVOKABLE bool moveDown(const QString& taskId);
    // Moves to another list (a list key) by dropping on its tab or from the row menu.
    Q_INVOKABLE bool moveTo(const QString& taskId, const QString& targetKey);
    // Whether the tab would take this task (the drop highlight).
    Q_INVOKABLE bool canDropOnTab(const QString& taskId, const QString& tabKey) const;
    // The due button's commit: the whole due (a duration of 0 or less is none).
    Q_INVOKABLE bool reschedule(const QString& taskId, const QString& date, const QString& time = {},
                                int durationMin = 0);

    // -- The matrix. Each answers whether an action was dispatched.

    // Moves an open task into the quadrant (its key) by changing due date and priority.
    Q_INVOKABLE bool matrixMove(const QString& taskId, const QString& quadrant);
    // Whether the move would change anything (the drop highlight, the menu's entries).
    Q_INVOKABLE bool canMatrixMove(const QString& taskId, const QString& quadrant) const;

    // -- Custom lists. Each answers whether its form may close.

    int listNameMaxLength() const { return sync::limits::kListNameMax; }
    // Whether a list may take this name: once trimmed, within the name limits.
    Q_INVOKABLE bool isListName(const QString& name) const;

    Q_INVOKABLE bool createList(const QString& name);
    // An unchanged name dispatches nothing and closes the form.
    Q_INVOKABLE bool renameList(const QString& listId, const QString& name);
    Q_INVOKABLE bool moveListLeft(const QString& listId);
    Q_INVOKABLE bool moveListRight(const QString& listId);
    Q_INVOKABLE bool deleteList(const QString& listId);

    // -- Composer: dispatches `task.create` from the title and the composer's state;
    // answers whether it did (the form keeps its input otherwise).
    Q_INVOKABLE bool submitComposer(const QString& title);
    // Whether submitComposer would try: a task title, the user's data at hand, a list shown.
    Q_INVOKABLE bool canSubmitComposer(const QString& title) const;

    // -- Toast and undo

    Q_INVOKABLE void undoToast();
    Q_INVOKABLE void closeToast();
    // Ctrl+Z: answers whether anything was undone.
    Q_INVOKABLE bool undoShortcut();

signals:
    void changed();
    void toastChanged();
    void languageChanged();
    void matrixChanged();

private:
    struct Header {
        bool ready = false;
        QString listKey;
        QString listName;
        QString listId;
        int count = 0;
        QString countText;
        QString emptyText;
        bool canMoveLeft = false;
        bool canMoveRight = false;
        int doneCount = 0;
        QString doneText;
        bool doneExpanded = false;
        friend bool operator==(const Header&, const Header&) = default;
    };

    // What every row needs besides its task.
    struct RowInputs {
        QHash<QString, const sync::Project*> projects;
        QString personal;
        QString freshId;
    };

    void derive();
    void deriveMainList(const ListParts& parts);
    void deriveMatrix(const RowInputs& inputs);
    void holdInMatrix(const QString& taskId);
    TaskRow makeRow(const sync::Task& task, const RowInputs& inputs, bool held, bool inMain);
    QList<TabRow> deriveTabs(const TabCounts& counts) const;
    Header deriveHeader(const ListKey& key, const TabCounts& counts) const;
    void clearDerived();
    void scheduleRollover();
    void switchList(const QString& listKey);
    std::optional<sync::Mutation> run(QStringView action, const QJsonObject& payload);
    void showToast(QString text, std::optional<sync::Mutation> mutation = std::nullopt,
                   QString freshTaskId = {});
    void releaseHeld(const QStringList& taskIds);

    const sync::Task* findTask(const QString& taskId) const;
    const sync::TaskList* findList(const QString& listId) const;
    qsizetype mainIndexOf(const QString& taskId) const;
    bool isDraggableRow(qsizetype index) const;
    QString listLabel(const ListKey& key) const;
    QString text(const QString& key, const QVariantMap& values = {}) const;
    QString dueText(const sync::DueValue& due) const;
    bool moveList(const QString& listId, int direction);

    TasksViewActions& m_actions;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    std::function<void()> m_unsubscribe;

    i18n::Language m_language = i18n::Language::German;
    QHash<QString, QString> m_dueLabels; // due labels by due, in the current language

    QString m_listKey;
    QHash<QString, bool> m_doneExpanded;
    HeldRows m_held;
    bool m_matrixChosen = false;
    // Tasks completed in the matrix keep their place in the quadrant they had while open.
    HeldRows m_matrixHeld;
    QHash<QString, int> m_matrixHeldIn;
    QVariantList m_matrix;
    std::array<QStringList, 4> m_matrixShown; // the ids in each quadrant, as shown
    Toast m_toast;
    core::TimerHandle m_rollover;
    QString m_rolloverZone;

    // Derived from the latest snapshot.
    sync::SnapshotPtr m_snapshot;
    TaskContext m_context;
    QList<sync::TaskList> m_lists; // in list order
    QHash<QString, qsizetype> m_taskIndex;
    // The main list as shown, held rows included; the tasks live in m_snapshot.
    QList<const sync::Task*> m_main;
    QList<bool> m_mainHeld;
    QHash<QString, qsizetype> m_mainIndex;
    ReorderList m_reorder;
    Header m_header;
    int m_deferred = 0;
    bool m_derivePending = false;

    TasksViewTabs m_tabs;
    TaskRowsModel m_rows;
    TaskRowsModel m_doneRows;
    TasksViewComposer m_composer;
};

} // namespace kelu::tasks
