#pragma once

#include <QJsonValue>
#include <QString>

namespace kelu::store
{

// What a process command answers: its JSON result, or a plain error text.
struct CommandResult {
    QJsonValue value = QJsonValue::Null;
    QString error;
    bool failed = false;

    static CommandResult success(QJsonValue v = QJsonValue::Null) { return {std::move(v), {}, false}; }
    static CommandResult failure(QString text) { return {QJsonValue::Null, std::move(text), true}; }
    bool ok() const { return !failed; }
};

} // namespace kelu::store
