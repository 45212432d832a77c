/*
 * Implements the secrets service on top of the credential store, under one fixed user name. Each
 * method starts a store call, awaits it and translates the store's status into the service's own
 * result type, so callers never see the store's types.
 */
#include "store/credentials/RefreshTokenSecrets.h"

#include "store/credentials/CredentialStore.h"

namespace kelu::store
{

using services::Done;
using services::Result;

namespace
{
const QString kRefreshTokenUser = QStringLiteral("refresh-token");
}

RefreshTokenSecrets::RefreshTokenSecrets(CredentialStore& credentials) : m_credentials(credentials) {}

// Each coroutine asks the store before its first suspension and uses only its own frame
// after it.

QCoro::Task<Result<std::optional<QString>>> RefreshTokenSecrets::authTokenGet()
{
    QCoro::Task<CredentialStore::Result> task = m_credentials.read(kRefreshTokenUser);
    const CredentialStore::Result r = co_await std::move(task);
    // An absent entry succeeds with an empty optional; failure is left for real store errors.
    if (r.notFound())
        co_return std::optional<QString>();
    if (!r.ok())
        co_return Result<std::optional<QString>>::failure(r.error);
    // A stored empty string would still give an optional that holds a value, unlike a missing
    // entry.
    co_return std::optional<QString>(r.secret);
}

QCoro::Task<Result<>> RefreshTokenSecrets::authTokenSet(QString token)
{
    // Refused before the store is asked, so a token already stored stays in place.
    if (token.isEmpty())
        co_return Result<>::failure(QStringLiteral("leeres Token"));
    QCoro::Task<CredentialStore::Result> task = m_credentials.write(kRefreshTokenUser, token);
    const CredentialStore::Result r = co_await std::move(task);
    if (!r.ok())
        co_return Result<>::failure(r.error);
    co_return Done{};
}

QCoro::Task<Result<>> RefreshTokenSecrets::authTokenClear()
{
    QCoro::Task<CredentialStore::Result> task = m_credentials.remove(kRefreshTokenUser);
    const CredentialStore::Result r = co_await std::move(task);
    // Clearing what is not there is what the caller wanted anyway.
    if (r.ok() || r.notFound())
        co_return Done{};
    co_return Result<>::failure(r.error);
}

} // namespace kelu::store
