#pragma once

// The data service as a view model sees it, over a real DataService without backend or
// persistence: every change stays in the session's store. It can refuse every action (as the
// service does when nobody is signed in) and notes the actions that reached it.

#include "features/tasks/TasksViewActions.h"
#include "sync/engine/DataService.h"
#include "sync/store/StoreTestSupport.h"

#include <QStringList>

namespace kelu::test
{

class RefusableActions final : public tasks::TasksViewActions
{
public:
    explicit RefusableActions(sync::DataService& service) : m_inner(service) {}

    bool refuse = false;
    QStringList dispatched;

    sync::SnapshotPtr getState() const override { return m_inner.getState(); }
    std::function<void()> subscribe(SnapshotListener listener) override
    {
        return m_inner.subscribe(std::move(listener));
    }
    std::optional<sync::Mutation> dispatch(QStringView name, const QJsonObject& payload) override
    {
        if (refuse)
            return std::nullopt;
        dispatched.append(name.toString());
        return m_inner.dispatch(name, payload);
    }
    std::optional<sync::Mutation> undo(const sync::Mutation& mutation) override { return m_inner.undo(mutation); }
    std::optional<sync::UndoResult> undoLast() override { return m_inner.undoLast(); }

private:
    tasks::DataServiceActions m_inner;
};

// A data service with nothing persisted and no backend, on hand-driven time.
inline sync::DataService::Options localDataOptions(core::Clock& clock, core::Scheduler& scheduler)
{
    return {&clock, nullptr, countingIds(), [] { return QStringLiteral("dev"); }, nullptr, nullptr, {}, &scheduler,
            {}, {}};
}

} // namespace kelu::test
