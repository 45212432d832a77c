/*
 * Turns an action name and a raw payload into a stamped mutation. The catalogue finds the
 * definition, whose check normalises the payload and whose plan derives the operations and the
 * inverse from it; buildMutation joins these and stamps the operations. Failures leave as
 * exceptions before any row is changed.
 */
#include "sync/actions/Action.h"

#include "sync/domain/Records.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

ActionInputError::ActionInputError(QString action, QList<ActionIssue> issues)
    : DataError(u"Ungültige Eingabe für "_s + action), m_action(std::move(action)),
      m_issues(std::move(issues))
{
}

DispatchError DispatchError::unknownAction(const QString& name)
{
    return DispatchError(Reason::UnknownAction, u"Unbekannte Aktion "_s + name);
}

DispatchError DispatchError::onlineOnly(const QString& name)
{
    return DispatchError(Reason::OnlineOnly, name + u" geht nur online (runOnline)"_s);
}

DispatchError DispatchError::notOnline(const QString& name)
{
    return DispatchError(Reason::NotOnline, name + u" ist keine Online-Aktion"_s);
}

DispatchError DispatchError::sessionClosed()
{
    return DispatchError(Reason::SessionClosed, u"Sitzung beendet"_s);
}

DispatchError DispatchError::unfit(const QString& message)
{
    return DispatchError(Reason::Unfit, message);
}

QString PlanContext::nowIso() const
{
    return isoTimestamp(nowMs);
}

void ActionCatalogue::add(ActionDefinition definition)
{
    // Copied first, because the definition is moved away in the next statement. Replacing an entry
    // ends the old definition unless a copy of the catalogue still holds it, so pointers from find
    // should not be kept across an add.
    const QString name = definition.name;
    m_actions.insert(name, std::make_shared<const ActionDefinition>(std::move(definition)));
}

void ActionCatalogue::add(QList<ActionDefinition> definitions)
{
    for (ActionDefinition& d : definitions)
        add(std::move(d));
}

const ActionDefinition* ActionCatalogue::find(QStringView name) const
{
    const auto it = m_actions.constFind(name.toString());
    return it == m_actions.cend() ? nullptr : it->get();
}

const ActionDefinition& ActionCatalogue::require(QStringView name) const
{
    if (const ActionDefinition* d = find(name))
        return *d;
    throw DispatchError::unknownAction(name.toString());
}

QStringList ActionCatalogue::names() const
{
    // The hash has no fixed order; sorting makes the answer repeatable.
    QStringList out = m_actions.keys();
    out.sort();
    return out;
}

Mutation buildMutation(const ActionDefinition& action, const QJsonObject& payload, const BuildContext& ctx)
{
    // A definition without a check accepts the payload unchanged, whereas plan is called untested
    // and must be set.
    CheckResult checked = action.check ? action.check(payload) : CheckResult{payload, {}};
    if (!checked.ok())
        throw ActionInputError(action.name, std::move(checked.issues));

    // The time is read once, so all times a plan takes from nowMs agree.
    const PlanContext planCtx{ctx.userId, ctx.actor,
                              ctx.store,  [&hlc = ctx.hlc] { return hlc.tick(); },
                              ctx.newId,  ctx.clock.nowMs()};
    Plan plan = action.plan(checked.payload, planCtx);

    Mutation m;
    m.clientId = ctx.newId();
    m.action = action.name;
    m.actor = ctx.actor;
    m.payload = std::move(checked.payload);
    m.inverse = std::move(plan.inverse);
    m.entityIds = std::move(plan.entityIds);
    m.ops = std::move(plan.ops);
    // Stamped after planning, so these ticks follow those the plan drew itself: after two of its
    // own, three operations get the third to fifth.
    for (Operation& op : m.ops)
        op.hlc = ctx.hlc.tick();
    return m;
}

} // namespace kelu::sync
