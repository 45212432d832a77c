#pragma once

// The sign-in state machine of the panel: browser sign-in with a proof key, the session's
// tokens and their refresh, restore at start, sign-out and the second-factor step. It owns
// the tokens: the access token lives in memory only, the refresh token in the credential
// store (the process's secrets service) and in memory. Every step that resumes after a wait checks
// that the sign-in attempt or session it began for is still current.

#include "account/AuthApi.h"
#include "account/AuthCallback.h"
#include "account/AuthState.h"
#include "account/Epochs.h"
#include "core/Clock.h"
#include "core/Listeners.h"
#include "core/Scheduler.h"
#include "services/Links.h"
#include "services/Secrets.h"
#include "sync/domain/Ids.h"

#include "kelu/buildconfig.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace kelu::account
{

// Refresh this long before the access token runs out.
inline constexpr qint64 kRefreshMarginMs = 60000;
// Try again this long after the auth service could not be reached or could not help.
inline constexpr qint64 kRetryMs = 30000;

struct AuthStoreOptions {
    QString webUrl = QString::fromLatin1(build::kWebUrl);
    sync::RandomBytes random = sync::systemRandomBytes();
    // Told about a game challenge that came back with a successful sign-in; whatever it
    // does with it cannot affect the sign-in.
    std::function<void(const GameClaim&)> reportClaim;
};

class AuthStore final : public QObject
{
    Q_OBJECT
public:
    using Options = AuthStoreOptions;

    // Everything given must outlive the store.
    // The sign-in site opens through `links`, whose callbacks complete the sign-in.
    AuthStore(AuthApi& api, services::Secrets& secrets, services::Links& links, const core::Clock& clock,
              core::Scheduler& scheduler, Options options = {}, QObject* parent = nullptr);
    ~AuthStore() override;

    const AuthState& state() const { return m_state; }
    // Called after every change of the state; answers the function that unsubscribes.
    std::function<void()> subscribe(std::function<void(const AuthState&)> listener)
    {
        return m_listeners.add(std::move(listener));
    }

    // Listens for sign-in callbacks, then restores the stored session. Answers the function
    // that stops listening, cancels the refresh timer and drops the steps under way.
    std::function<void()> start();

    // Starts a browser sign-in (`language` "de" or "en" picks the site's language). Only
    // while signed out or already waiting.
    void signIn(const QString& language);
    // Waiting: opens the sign-in site again.
    void reopen();
    // Waiting: gives the sign-in up; a callback arriving later is ignored.
    void cancel();
    // Drops the session and the stored token at once, then tells the auth service; its
    // answer does not matter.
    QCoro::Task<> signOut();
    // In `mfa`: checks the code from the authenticator app. A code that is not six digits
    // (blanks aside) fails with invalid_code without asking the service.
    QCoro::Task<> verifyMfa(QString code);
    // Takes over a session the caller obtained (after turning the second factor on, say) as
    // if it came from a sign-in. Answers the failure, if any.
    QCoro::Task<std::optional<AuthError>> adopt(TokenReply tokens);

    // The session's access token, while there is one (signed in, or waiting for the second
    // factor or a connection).
    std::optional<QString> accessToken() const;
    // The user's id, only while signed in: the data layer treats anything else as signed out.
    std::optional<QString> userId() const;
    // The verified second factor a sign-in must be confirmed with.
    std::optional<QString> factorId() const { return m_factorId; }

signals:
    void stateChanged(const kelu::account::AuthState& state);

private:
    // How taking over new tokens ended.
    struct Acceptance {
        enum class Kind {
            Done,       // in signedIn or mfa
            Retrying,   // no connection for the factor question; a refresh is scheduled
            Failed,     // `error`; the state is left as it was
            Superseded, // something newer took over while it waited
        } kind = Kind::Done;
        AuthError error;
        // The refresh token a retry must use: the new one, which the service now expects.
        QString retryToken;
    };

    void setState(AuthState state);
    void stop();
    void handleCallback(const QString& address);
    void takeCallback(const AuthCallback& callback);
    void forgetVerifier();
    void openLoginUrl();
    void scheduleRefresh(qint64 delayMs, const QString& refreshToken);
    void dropSession();

    QCoro::Task<> restore();
    QCoro::Task<> completeSignIn(QString code, QString verifier, std::optional<GameClaim> claim);
    QCoro::Task<> refresh(QString refreshToken);
    QCoro::Task<> handleRefreshFailure(AuthError error, QString retryToken);
    QCoro::Task<Acceptance> accept(TokenReply tokens);
    // Drops the session and the stored token and goes to signedOut with `error`.
    QCoro::Task<> forgetSession(std::optional<AuthErrorCode> error);

    AuthApi& m_api;
    services::Secrets& m_secrets;
    services::Links& m_links;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    Options m_options;

    AuthState m_state;
    core::Listeners<const AuthState&> m_listeners;
    Epochs m_epochs;
    QMetaObject::Connection m_callbacks;
    core::TimerHandle m_timer; // the one refresh (or retry) timer

    // The sign-in under way: its verifier stays until a code is exchanged with it or the
    // sign-in ends; one exchange at a time, and the newest callback that came meanwhile
    // is tried when that exchange finds the code was not ours.
    std::optional<QString> m_verifier;
    bool m_exchanging = false;
    std::optional<AuthCallback> m_nextCallback;
    std::optional<TokenReply> m_session;
    std::optional<QString> m_factorId;
};

} // namespace kelu::account
