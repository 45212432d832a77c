#pragma once

#include "core/Clock.h"
#include "sync/domain/Errors.h"
#include "sync/domain/Hlc.h"
#include "sync/domain/Ids.h"
#include "sync/domain/Mutation.h"
#include "sync/domain/RowStore.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::sync
{

// One failed rule of a payload check: its message and the path of the field
// (for example {"patch", "title"}; list positions as decimal text; empty for the payload
// as a whole).
struct ActionIssue {
    QString message;
    QStringList path;

    friend bool operator==(const ActionIssue&, const ActionIssue&) = default;
};

// A payload that failed its check. Nothing was applied.
class ActionInputError : public DataError
{
public:
    ActionInputError(QString action, QList<ActionIssue> issues);
    const QString& action() const noexcept { return m_action; }
    const QList<ActionIssue>& issues() const noexcept { return m_issues; }

private:
    QString m_action;
    QList<ActionIssue> m_issues;
};

// A dispatch that a correct caller never makes, or a planning step that found the data
// unfit. Nothing was applied.
class DispatchError : public DataError
{
public:
    enum class Reason {
        UnknownAction, // "Unbekannte Aktion <name>"
        OnlineOnly,    // "<name> geht nur online (runOnline)"
        NotOnline,     // "<name> ist keine Online-Aktion"
        SessionClosed, // "Sitzung beendet"
        Unfit,         // the planning step's own message
    };
    DispatchError(Reason reason, const QString& message) : DataError(message), m_reason(reason) {}
    Reason reason() const noexcept { return m_reason; }

    static DispatchError unknownAction(const QString& name);
    static DispatchError onlineOnly(const QString& name);
    static DispatchError notOnline(const QString& name);
    static DispatchError sessionClosed();
    static DispatchError unfit(const QString& message);

private:
    Reason m_reason;
};

// What a planning step may use. The store is read-only here: planning only reads rows.
struct PlanContext {
    QString userId;
    Actor actor = Actor::User;
    const RowStore& store;
    std::function<QString()> stamp; // one clock tick per call
    IdSource newId;
    qint64 nowMs = 0;

    // A copy of the row, deleted or not.
    std::optional<QJsonObject> get(QStringView table, QStringView id) const { return store.get(table, id); }
    // The current time as an ISO text in UTC with milliseconds.
    QString nowIso() const;
};

// What a planning step yields. The operations carry no stamps yet: building the mutation
// gives each its own, in list order.
struct Plan {
    QList<Operation> ops;
    std::optional<ActionCall> inverse;
    QStringList entityIds;
};

// The checked payload with its normalisations applied, or the failed rules.
struct CheckResult {
    QJsonObject payload;
    QList<ActionIssue> issues;
    bool ok() const { return issues.isEmpty(); }
};

// One entry of the action catalogue.
struct ActionDefinition {
    QString name;
    // Online actions must reach the backend at once and never enter the outbox.
    bool online = false;
    std::function<CheckResult(const QJsonObject& payload)> check;
    // May throw DispatchError::unfit when the stored data does not allow the action.
    std::function<Plan(const QJsonObject& payload, const PlanContext& ctx)> plan;
};

// Action name to definition.
class ActionCatalogue
{
public:
    // A later definition of the same name replaces the earlier one.
    void add(ActionDefinition definition);
    void add(QList<ActionDefinition> definitions);
    // Nothing for an unknown name.
    const ActionDefinition* find(QStringView name) const;
    // Throws DispatchError::unknownAction.
    const ActionDefinition& require(QStringView name) const;
    QStringList names() const;

private:
    QHash<QString, std::shared_ptr<const ActionDefinition>> m_actions;
};

// Everything building a mutation needs besides the action.
struct BuildContext {
    QString userId;
    Actor actor = Actor::User;
    const RowStore& store;
    Hlc& hlc;
    IdSource newId;
    const core::Clock& clock;
};

// Checks the payload, plans, and stamps the operations in order: a new client id, the
// checked payload, the plan's inverse and entity ids. Throws ActionInputError when the
// payload fails its check and DispatchError::unfit from the planning step.
Mutation buildMutation(const ActionDefinition& action, const QJsonObject& payload, const BuildContext& ctx);

} // namespace kelu::sync
