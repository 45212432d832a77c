/*
 * Turns QtKeychain's signal-based jobs into awaitable results. Each public method builds the job
 * for its operation, sets the key to the user name and hands ownership to one shared template,
 * which starts the job, waits for its finished signal and maps the error code to a result. Nothing
 * is kept between calls except the service name.
 */
#include "store/credentials/KeychainCredentialStore.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace kelu::store
{

namespace
{

template <typename Job> QCoro::Task<CredentialStore::Result> finish(std::unique_ptr<Job> job)
{
    // The unique_ptr owns the job; with auto-delete on, the job would also delete itself after
    // finishing.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    switch (job->error()) {
    case QKeychain::NoError:
        // Decided at compile time, since only the read job has text to return.
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            co_return CredentialStore::Result::found(job->textData());
        else
            co_return CredentialStore::Result::done();
    case QKeychain::EntryNotFound:
        co_return CredentialStore::Result::missing();
    default:
        co_return CredentialStore::Result::failure(job->errorString());
    }
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<CredentialStore::Result> KeychainCredentialStore::read(QString user)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(user);
    auto task = finish(std::move(job));
    co_return co_await task;
}

QCoro::Task<CredentialStore::Result> KeychainCredentialStore::write(QString user, QString secret)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(user);
    job->setTextData(secret);
    auto task = finish(std::move(job));
    co_return co_await task;
}

QCoro::Task<CredentialStore::Result> KeychainCredentialStore::remove(QString user)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(user);
    auto task = finish(std::move(job));
    co_return co_await task;
}

} // namespace kelu::store
