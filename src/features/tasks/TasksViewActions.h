#pragma once

// What the tasks view needs of the data service: the snapshot, its changes, and the named
// actions with their undo. Behind this seam so the view model does not depend on how the
// service is put together.

#include "features/tasks/Logging.h"
#include "sync/engine/DataService.h"
#include "sync/domain/Mutation.h"
#include "sync/engine/Snapshot.h"

#include <QJsonObject>
#include <QStringView>
#include <functional>
#include <optional>

namespace kelu::tasks
{

class TasksViewActions
{
public:
    using SnapshotListener = std::function<void(const sync::SnapshotPtr&)>;

    virtual ~TasksViewActions() = default;

    virtual sync::SnapshotPtr getState() const = 0;
    // Answers the function that unsubscribes.
    virtual std::function<void()> subscribe(SnapshotListener listener) = 0;
    // The mutation, or nothing when the action was refused. May throw when the payload
    // fails its check.
    virtual std::optional<sync::Mutation> dispatch(QStringView name, const QJsonObject& payload) = 0;
    // Never throw.
    virtual std::optional<sync::Mutation> undo(const sync::Mutation& mutation) = 0;
    virtual std::optional<sync::UndoResult> undoLast() = 0;
};

// Dispatches through `actions`: the mutation, or nothing when the action was refused or its
// payload failed the check (which is logged, not thrown).
inline std::optional<sync::Mutation> tryDispatch(TasksViewActions& actions, QStringView name,
                                                 const QJsonObject& payload)
{
    try {
        return actions.dispatch(name, payload);
    } catch (const std::exception& e) {
        qCDebug(lcTasks) << name << "nicht ausgeführt:" << e.what();
        return std::nullopt;
    }
}

// The program's data service behind the seam.
class DataServiceActions final : public TasksViewActions
{
public:
    // The service must outlive this object.
    explicit DataServiceActions(sync::DataService& service) : m_service(service) {}

    sync::SnapshotPtr getState() const override { return m_service.getState(); }
    std::function<void()> subscribe(SnapshotListener listener) override
    {
        return m_service.subscribe(std::move(listener));
    }
    std::optional<sync::Mutation> dispatch(QStringView name, const QJsonObject& payload) override
    {
        return m_service.dispatch(name, payload);
    }
    std::optional<sync::Mutation> undo(const sync::Mutation& mutation) override
    {
        return m_service.undo(mutation);
    }
    std::optional<sync::UndoResult> undoLast() override { return m_service.undoLast(); }

private:
    sync::DataService& m_service;
};

} // namespace kelu::tasks
