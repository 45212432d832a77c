/*
 * Keeps secrets in a hash and answers without suspending, checking the configured failures before
 * touching an entry.
 */
#include "store/credentials/MemoryCredentialStore.h"

namespace kelu::store
{

QCoro::Task<CredentialStore::Result> MemoryCredentialStore::read(QString user)
{
    // Counted before the failure check, so refused calls count too.
    ++calls;
    if (m_failure)
        co_return Result::failure(*m_failure);
    const auto it = entries.constFind(user);
    co_return it == entries.constEnd() ? Result::missing() : Result::found(*it);
}

QCoro::Task<CredentialStore::Result> MemoryCredentialStore::write(QString user, QString secret)
{
    ++calls;
    if (m_failure)
        co_return Result::failure(*m_failure);
    // Checked second, so the general failure's text wins when both are set.
    if (m_writeFailure)
        co_return Result::failure(*m_writeFailure);
    entries.insert(user, secret);
    co_return Result::done();
}

QCoro::Task<CredentialStore::Result> MemoryCredentialStore::remove(QString user)
{
    ++calls;
    if (m_failure)
        co_return Result::failure(*m_failure);
    if (m_writeFailure)
        co_return Result::failure(*m_writeFailure);
    // False from the hash means no such entry, reported as missing.
    co_return entries.remove(user) ? Result::done() : Result::missing();
}

} // namespace kelu::store
