#pragma once

// What the soak's simulated people do: actions drawn from a weighted mix of the program's
// local actions, with payloads built from the rows the device holds (deleted ones too, so
// edits race with deletions), and now and then an undo. Every choice comes from the given
// generator, so a seed replays the same choices as long as the stores hold the same rows.

#include "sync/domain/RowStore.h"

#include <QJsonObject>
#include <QString>

#include <random>
#include <span>

namespace kelu::soak
{

// One step: an action with its payload, or (name "undo") an undo of the newest entry of the
// device's undo history.
struct Step {
    QString name;
    QJsonObject payload;

    bool isUndo() const { return name == kUndo; }
    static constexpr QStringView kUndo = u"undo";
};

// The step a device takes next. `otherUsers` are people who share a project with this one
// (assignees). Actions that need rows the store does not hold fall back to creating a task.
Step nextStep(std::mt19937_64& random, const sync::RowStore& store, const QString& userId,
              std::span<const QString> otherUsers = {});

} // namespace kelu::soak
