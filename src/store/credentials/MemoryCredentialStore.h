#pragma once

#include "store/credentials/CredentialStore.h"

#include <QHash>
#include <optional>

namespace kelu::store
{

// An in-memory credential store for tests, able to refuse the next calls with a message
// the way a locked or absent Secret Service would.
class MemoryCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<Result> read(QString user) override;
    QCoro::Task<Result> write(QString user, QString secret) override;
    QCoro::Task<Result> remove(QString user) override;

    // Every call fails with this text until cleared with std::nullopt.
    void setFailure(std::optional<QString> text) { m_failure = std::move(text); }
    // Only writes fail (reads still work): a store that is readable but refuses changes.
    void setWriteFailure(std::optional<QString> text) { m_writeFailure = std::move(text); }

    QHash<QString, QString> entries;
    int calls = 0;

private:
    std::optional<QString> m_failure;
    std::optional<QString> m_writeFailure;
};

} // namespace kelu::store
