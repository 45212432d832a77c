/*
 * Registers the commands that carry the refresh token between command arguments and the credential
 * store. Each handler makes at most one store call, awaits it and turns the store's status into a
 * success or failure result. The handlers hold the store by reference, so it must outlive their
 * last call.
 */
#include "store/TokenCommands.h"

#include "store/CommandTable.h"
#include "store/CredentialStore.h"

namespace kelu::store
{

namespace
{
const QString kRefreshTokenUser = QStringLiteral("refresh-token");
}

void registerTokenCommands(CommandTable& table, CredentialStore& credentials)
{
    table.add(QStringLiteral("auth_token_get"), [&credentials](Args) -> QCoro::Task<CommandResult> {
        // The captured reference is used only before the suspension; captures live in the lambda
        // object, not in the coroutine frame.
        auto task = credentials.read(kRefreshTokenUser);
        const auto r = co_await task;
        // No stored token is a normal answer, null, distinct from a store error.
        if (r.notFound())
            co_return CommandResult::success(QJsonValue::Null);
        if (!r.ok())
            co_return CommandResult::failure(r.error);
        co_return CommandResult::success(r.secret);
    });

    table.add(QStringLiteral("auth_token_set"), [&credentials](Args args) -> QCoro::Task<CommandResult> {
        const QString token = args.string(QStringLiteral("token"));
        if (token.isEmpty())
            co_return CommandResult::failure(QStringLiteral("leeres Token"));
        auto task = credentials.write(kRefreshTokenUser, token);
        const auto r = co_await task;
        co_return r.ok() ? CommandResult::success() : CommandResult::failure(r.error);
    });

    table.add(QStringLiteral("auth_token_clear"), [&credentials](Args) -> QCoro::Task<CommandResult> {
        auto task = credentials.remove(kRefreshTokenUser);
        const auto r = co_await task;
        // Clearing what is not there is what the caller wanted anyway.
        if (r.ok() || r.notFound())
            co_return CommandResult::success();
        co_return CommandResult::failure(r.error);
    });
}

} // namespace kelu::store
