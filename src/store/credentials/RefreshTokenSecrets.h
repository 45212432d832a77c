#pragma once

#include "services/Secrets.h"

namespace kelu::store
{

class CredentialStore;

// The refresh token of the sign-in session, kept only in the credential store under the
// user name "refresh-token". Every call goes to the store.
class RefreshTokenSecrets final : public services::Secrets
{
public:
    // The credential store must outlive this object and every call in progress.
    explicit RefreshTokenSecrets(CredentialStore& credentials);

    QCoro::Task<services::Result<std::optional<QString>>> authTokenGet() override;
    QCoro::Task<services::Result<>> authTokenSet(QString token) override;
    QCoro::Task<services::Result<>> authTokenClear() override;

private:
    CredentialStore& m_credentials;
};

} // namespace kelu::store
