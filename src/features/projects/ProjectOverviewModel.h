#pragma once

// The project overview of the wide panel, without its drawing: the portfolio (key figures,
// every active project in portfolio order with its next milestone, status, progress, open
// count and its place on the four-month timeline) and the board of one project (three status
// columns whose cards move by drag or by their buttons). A moved card keeps its place in its
// former column for a moment, so the board does not jump under the pointer.

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "features/tasks/HeldRows.h"
#include "features/tasks/TaskContext.h"
#include "features/tasks/TasksViewActions.h"
#include "i18n/Language.h"

#include <QHash>
#include <QObject>
#include <QVariantList>

namespace kelu::projects
{

class ProjectOverviewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    // "portfolio" or "board".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    // Each: key, label, value, tone ("danger", "warning" or "").
    Q_PROPERTY(QVariantList figures READ figures NOTIFY portfolioChanged)
    // No active project: the table and the board show their empty texts.
    Q_PROPERTY(bool empty READ empty NOTIFY portfolioChanged)
    // The timeline's months (label, start, width as fractions) and today's place on it.
    Q_PROPERTY(QVariantList months READ months NOTIFY portfolioChanged)
    Q_PROPERTY(double todayPosition READ todayPosition NOTIFY portfolioChanged)
    // Each: id, name, color, subline, statusText, statusTone, progress, percentText, open,
    // label, targetPosition (−1 outside the window), targetLabel.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY portfolioChanged)
    // The board's project chips: id, name, color, chosen.
    Q_PROPERTY(QVariantList boardProjects READ boardProjects NOTIFY boardChanged)
    Q_PROPERTY(QString boardProjectId READ boardProjectId NOTIFY boardChanged)
    Q_PROPERTY(QString addCardLabel READ addCardLabel NOTIFY boardChanged)
    Q_PROPERTY(int cardMaxLength READ cardMaxLength CONSTANT)
    // Each: status, name, count, cards (id, title, metaText, metaTone ("done", "today",
    // "overdue" or ""), held, moves: status, direction ("left", "right") and label of the
    // neighbouring columns).
    Q_PROPERTY(QVariantList columns READ columns NOTIFY boardChanged)

public:
    using ToastSink = std::function<void(QString, std::optional<sync::Mutation>)>;

    ProjectOverviewModel(tasks::TasksViewActions& actions, const core::Clock& clock, core::Scheduler& scheduler,
                         QObject* parent = nullptr);
    ~ProjectOverviewModel() override;

    void setToastSink(ToastSink sink) { m_toast = std::move(sink); }

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    QString tab() const { return m_tab; }
    void setTab(const QString& tab);
    QVariantList figures() const { return m_figures; }
    bool empty() const { return m_rows.isEmpty(); }
    QVariantList months() const { return m_months; }
    double todayPosition() const { return m_todayPosition; }
    QVariantList rows() const { return m_rows; }
    QVariantList boardProjects() const { return m_boardProjects; }
    QString boardProjectId() const { return m_boardProjectId; }
    QString addCardLabel() const { return m_addCardLabel; }
    int cardMaxLength() const;
    QVariantList columns() const { return m_columns; }

    // The portfolio shows first each time the overview opens; held cards end.
    Q_INVOKABLE void reset();
    // A portfolio row: that project on the board, and the board shown.
    Q_INVOKABLE void openOnBoard(const QString& projectId);
    Q_INVOKABLE void chooseBoardProject(const QString& projectId);
    // Each answers whether something was dispatched.
    Q_INVOKABLE bool moveCard(const QString& taskId, const QString& status);
    Q_INVOKABLE bool addCard(const QString& title);

signals:
    // Each group on its own, so a tab switch redraws nothing but the tabs.
    void changed();
    void tabChanged();
    void portfolioChanged();
    void boardChanged();

private:
    void derive();
    void fill();
    void deriveBoard(const tasks::TaskContext& context);
    QString text(const QString& key, const QVariantMap& values = {}) const;
    QString columnName(const QString& status) const;

    tasks::TasksViewActions& m_actions;
    const core::Clock& m_clock;
    std::function<void()> m_unsubscribe;
    ToastSink m_toast;
    tasks::HeldRows m_held;
    QHash<QString, QString> m_heldColumn; // task id → the column it was moved out of
    i18n::Language m_language = i18n::Language::German;
    QString m_tab = QStringLiteral("portfolio");
    QString m_chosenProject;

    sync::SnapshotPtr m_snapshot;
    QVariantList m_figures;
    QVariantList m_months;
    double m_todayPosition = 0;
    QVariantList m_rows;
    QVariantList m_boardProjects;
    QString m_boardProjectId;
    QString m_addCardLabel;
    QVariantList m_columns;
};

} // namespace kelu::projects
