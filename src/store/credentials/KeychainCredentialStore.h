#pragma once

#include "store/credentials/CredentialStore.h"

namespace kelu::store
{

// QtKeychain: Secret Service on Linux, Credential Manager generic credentials on Windows.
// The insecure plain-file fallback of QtKeychain stays off.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service);

    QCoro::Task<Result> read(QString user) override;
    QCoro::Task<Result> write(QString user, QString secret) override;
    QCoro::Task<Result> remove(QString user) override;

private:
    QString m_service;
};

} // namespace kelu::store
