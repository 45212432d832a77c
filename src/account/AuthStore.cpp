/*
 * Signs a user in through the browser and keeps the session alive, in coroutines that wait on the
 * auth API and the credential store. A callback, a stored refresh token, a checked second-factor
 * code and an adopted session all lead to accept(), which stores the refresh token, sets
 * m_session, plans the next refresh and picks the state. Before such a wait a ticket is taken from
 * m_epochs, and the step gives up if the ticket is out of date afterwards. A failed refresh goes
 * to handleRefreshFailure(), which either ends the session or tries again later.
 */
#include "account/AuthStore.h"

#include "account/AssuranceLevel.h"
#include "account/Logging.h"
#include "account/OneTimeCode.h"
#include "account/Pkce.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace kelu::account
{

namespace
{

// Trailing slashes go first, so "site//" and "site" both give "site/login?challenge=...". "en"
// gets "/en" before "/login"; any other language gets the plain path.
QString loginUrlFor(QString webUrl, const QString& language, const QString& challenge)
{
    while (webUrl.endsWith(QLatin1Char('/')))
        webUrl.chop(1);
    if (language == QLatin1String("en"))
        webUrl += QLatin1String("/en");
    return webUrl + QLatin1String("/login?challenge=") +
           QString::fromLatin1(QUrl::toPercentEncoding(challenge));
}

} // namespace

AuthStore::AuthStore(AuthApi& api, services::Secrets& secrets, services::Links& links,
                     const core::Clock& clock, core::Scheduler& scheduler, Options options, QObject* parent)
    : QObject(parent), m_api(api), m_secrets(secrets), m_links(links), m_clock(clock), m_scheduler(scheduler),
      m_options(std::move(options))
{
}

AuthStore::~AuthStore() = default;

void AuthStore::setState(AuthState state)
{
    // An equal state is dropped: a second wrong code in a row leaves mfa with the same error and
    // tells nobody.
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (m_state.error)
        qCInfo(lcAccount).noquote() << "state" << authStatusName(m_state.status) << "with error"
                                    << authErrorCodeName(*m_state.error);
    else
        qCInfo(lcAccount).noquote() << "state" << authStatusName(m_state.status);
    // A copy: a listener may change the state again while the others are still told.
    const AuthState current = m_state;
    emit stateChanged(current);
    m_listeners.notify(current);
}

std::optional<QString> AuthStore::accessToken() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->accessToken;
}

std::optional<QString> AuthStore::userId() const
{
    // A session can exist in mfa or offline too, so holding one is not enough here.
    if (!m_session || m_state.status != AuthStatus::SignedIn)
        return std::nullopt;
    return m_session->userId;
}

// ---------------------------------------------------------------------------------------
// Start and stop

std::function<void()> AuthStore::start()
{
    // Drops the connection of an earlier start(), which would otherwise deliver each callback
    // twice.
    disconnect(m_callbacks);
    m_callbacks = connect(&m_links, &services::Links::authCallback, this, &AuthStore::handleCallback);
    restore();
    // The QPointer lets the caller run this function after the store is gone; it then does
    // nothing.
    return [store = QPointer<AuthStore>(this)] {
        if (store)
            store->stop();
    };
}

void AuthStore::stop()
{
    disconnect(m_callbacks);
    m_timer.reset();
    forgetVerifier();
    // Makes steps that are still waiting find their tickets out of date and return. m_state and
    // m_session stay as they are.
    m_epochs.endSession();
}

QCoro::Task<> AuthStore::restore()
{
    m_epochs.endSession();
    dropSession();
    // Taken after endSession(); a ticket from before it would already be out of date.
    const Epochs::Ticket ticket = m_epochs.ticket();
    setState(AuthState::loading());

    QCoro::Task<services::Result<std::optional<QString>>> read = m_secrets.authTokenGet();
    const services::Result<std::optional<QString>> stored = co_await std::move(read);
    // Comes before any use of a member: the ticket holds the counters weakly, so this also ends
    // the step when the store was destroyed during the wait.
    if (!ticket.sameSession())
        co_return;
    if (!stored.ok()) {
        // A locked or busy credential store is no reason to sign out: the local data of the
        // user would go with it.
        qCWarning(lcAccount) << "could not read the stored session; trying again shortly";
        setState(AuthState::offline());
        m_timer = m_scheduler.after(kRetryMs, [this] { restore(); });
        co_return;
    }
    // The read worked but nothing was stored, which is a plain signed-out start without an error.
    if (!stored.value()) {
        setState(AuthState::signedOut());
        co_return;
    }
    // The stored text is a refresh token, so it must first be traded for a session. m_session is
    // still empty here, which is why a failed trade that can be retried shows as offline.
    QCoro::Task<> task = refresh(*stored.value());
    co_await std::move(task);
}

// ---------------------------------------------------------------------------------------
// Browser sign-in

void AuthStore::signIn(const QString& language)
{
    if (m_state.status != AuthStatus::SignedOut && m_state.status != AuthStatus::Waiting) {
        qCWarning(lcAccount).noquote()
            << "sign-in asked for in state" << authStatusName(m_state.status) << "- ignored";
        return;
    }
    // A new attempt replaces one under way: its callback no longer matches.
    m_epochs.endSession();
    const Pkce pkce = newPkce(m_options.random);
    // Also clears m_exchanging. An exchange of the replaced attempt returns without resetting it,
    // and a flag left set would make takeCallback() park the new callback instead of using it.
    forgetVerifier();
    // The verifier stays here while its challenge goes out in the address; the exchange later
    // sends the verifier along with the code.
    m_verifier = pkce.verifier;
    setState(AuthState::waiting(loginUrlFor(m_options.webUrl, language, pkce.challenge)));
    // Must follow setState(), since the address is read from m_state.
    openLoginUrl();
}

void AuthStore::reopen()
{
    if (m_state.status == AuthStatus::Waiting)
        openLoginUrl();
}

void AuthStore::cancel()
{
    if (m_state.status != AuthStatus::Waiting)
        return;
    // An exchange under way for this attempt now finds its ticket out of date and cannot sign the
    // user in.
    m_epochs.endSession();
    forgetVerifier();
    setState(AuthState::signedOut());
}

void AuthStore::forgetVerifier()
{
    // The three belong to one attempt and are cleared together, so nothing of it leaks into the
    // next.
    m_verifier.reset();
    m_exchanging = false;
    m_nextCallback.reset();
}

void AuthStore::openLoginUrl()
{
    const services::Result<> opened = m_links.openUrl(m_state.loginUrl);
    // A failure is only logged and the state stays waiting, so reopen() can try again.
    if (!opened.ok())
        qCWarning(lcAccount) << "could not open the sign-in site:" << opened.error();
}

void AuthStore::handleCallback(const QString& address)
{
    const std::optional<AuthCallback> callback = parseAuthCallback(address);
    if (!callback) {
        qCInfo(lcAccount) << "ignored an address that is no sign-in callback";
        return;
    }
    takeCallback(*callback);
}

void AuthStore::takeCallback(const AuthCallback& callback)
{
    if (m_state.status != AuthStatus::Waiting || !m_verifier) {
        qCInfo(lcAccount) << "ignored a sign-in callback: no sign-in is waiting for one";
        return;
    }
    // One exchange runs at a time and one callback is parked: if B and then C arrive while A is
    // exchanged, C replaces B.
    if (m_exchanging) {
        // Tried if the code under exchange turns out not to be ours.
        m_nextCallback = callback;
        return;
    }
    // A callback without a code ends the attempt. The views get the Unknown code; the site's own
    // error goes to the log.
    if (!callback.code) {
        qCInfo(lcAccount) << "the sign-in site reported an error:" << callback.error;
        forgetVerifier();
        setState(AuthState::signedOut(AuthErrorCode::Unknown));
        return;
    }
    completeSignIn(*callback.code, *m_verifier, callback.claim);
}

// Code and verifier are taken by value, because the coroutine needs them across its wait while
// forgetVerifier() may reset the members.
QCoro::Task<> AuthStore::completeSignIn(QString code, QString verifier, std::optional<GameClaim> claim)
{
    const Epochs::Ticket ticket = m_epochs.ticket();
    m_exchanging = true;
    QCoro::Task<AuthResult<TokenReply>> exchange = m_api.exchangeCode(code, verifier);
    const AuthResult<TokenReply> tokens = co_await std::move(exchange);
    // Leaves m_exchanging alone, as it may by now belong to a newer attempt.
    if (!ticket.sameSession())
        co_return;
    // Reset before takeCallback() below, which would otherwise park the callback again.
    m_exchanging = false;
    if (!tokens.ok() && tokens.error().code == AuthErrorCode::ForeignCode) {
        // A stray or forged callback (a code of no sign-in, or of somebody else's): the
        // sign-in under way goes on waiting for its own.
        qCInfo(lcAccount) << "ignored a sign-in callback whose code belongs to no sign-in of ours";
        // The slot is emptied before the call, so a parked callback is tried once. It starts a new
        // exchange with the same verifier, which is kept on this path.
        if (std::optional<AuthCallback> next = std::exchange(m_nextCallback, std::nullopt))
            takeCallback(*next);
        co_return;
    }
    // The verifier served its exchange; later callbacks for this sign-in find none.
    forgetVerifier();
    if (!tokens.ok()) {
        setState(AuthState::signedOut(tokens.error().code));
        co_return;
    }

    QCoro::Task<Acceptance> task = accept(tokens.value());
    const Acceptance accepted = co_await std::move(task);
    if (!ticket.sameSession())
        co_return;
    if (accepted.kind == Acceptance::Kind::Failed) {
        // The tokens may already be stored: a half-made session must not come back at the
        // next start.
        QCoro::Task<> forget = forgetSession(accepted.error.code);
        co_await std::move(forget);
        co_return;
    }
    // Done covers mfa as well as signedIn, so a claim is reported even while the second factor is
    // open. reportClaim may be unset.
    if (accepted.kind == Acceptance::Kind::Done && claim && m_options.reportClaim)
        m_options.reportClaim(*claim);
}

// ---------------------------------------------------------------------------------------
// Tokens and refresh

QCoro::Task<AuthStore::Acceptance> AuthStore::accept(TokenReply tokens)
{
    // Counted up before the ticket is taken, so this acceptance is the newest. If the count goes
    // from 4 to 5, a refresh still holding 4 gives up when it resumes.
    m_epochs.newTokens();
    const Epochs::Ticket ticket = m_epochs.ticket();

    // Stored before m_session is set: if storing fails, the earlier session is still in place and
    // the caller gets the new token for a retry.
    QCoro::Task<services::Result<>> store = m_secrets.authTokenSet(tokens.refreshToken);
    const services::Result<> stored = co_await std::move(store);
    if (!ticket.sameTokens())
        co_return Acceptance{Acceptance::Kind::Superseded, {}, {}};
    if (!stored.ok()) {
        qCWarning(lcAccount) << "the credential store did not take the refresh token";
        co_return Acceptance{Acceptance::Kind::Failed, {AuthErrorCode::Unknown, 0}, tokens.refreshToken};
    }
    m_session = tokens;
    // With 3,600,000 ms left the refresh runs in 3,540,000 ms. With 20,000 ms left the difference
    // is -40,000, which is raised to 0, so it runs at once.
    scheduleRefresh(std::max<qint64>(0, tokens.expiresAtMs - m_clock.nowMs() - kRefreshMarginMs),
                    tokens.refreshToken);

    // Any other level skips the factor question and goes straight to signedIn.
    if (readAssuranceLevel(tokens.accessToken) == AssuranceLevel::Aal1) {
        // One factor so far: the account may ask for a second one.
        QCoro::Task<AuthResult<QList<Factor>>> ask = m_api.factors(tokens.accessToken);
        const AuthResult<QList<Factor>> factors = co_await std::move(ask);
        if (!ticket.sameTokens())
            co_return Acceptance{Acceptance::Kind::Superseded, {}, {}};
        if (!factors.ok()) {
            if (factors.error().code != AuthErrorCode::Network)
                co_return Acceptance{Acceptance::Kind::Failed, factors.error(), tokens.refreshToken};
            // A user already signed in stays so while the question is open; anyone else is shown
            // as offline.
            if (m_state.status != AuthStatus::SignedIn)
                setState(AuthState::offline());
            // Takes the place of the refresh planned above. The earlier one comes back through
            // accept() and asks for the factors again.
            scheduleRefresh(kRetryMs, tokens.refreshToken);
            co_return Acceptance{Acceptance::Kind::Retrying, factors.error(), tokens.refreshToken};
        }
        if (const std::optional<Factor> factor = verifiedTotp(factors.value())) {
            // Set before the state changes, so a listener reacting to mfa can already read
            // factorId().
            m_factorId = factor->id;
            setState(AuthState::mfa());
            co_return Acceptance{};
        }
        m_factorId.reset();
    }
    setState(AuthState::signedIn(tokens.email));
    co_return Acceptance{};
}

void AuthStore::scheduleRefresh(qint64 delayMs, const QString& refreshToken)
{
    // The token is copied into the callback, since the caller's string may be gone when the timer
    // fires. Storing the handle in m_timer keeps one timer for refreshes and retries alike.
    m_timer = m_scheduler.after(delayMs, [this, refreshToken] { refresh(refreshToken); });
}

QCoro::Task<> AuthStore::refresh(QString refreshToken)
{
    const Epochs::Ticket ticket = m_epochs.ticket();
    QCoro::Task<AuthResult<TokenReply>> call = m_api.refresh(refreshToken);
    const AuthResult<TokenReply> tokens = co_await std::move(call);
    // Checks the tokens and not just the session: a second-factor check or adopt() may have
    // brought newer ones during the wait, and this reply must not replace them.
    if (!ticket.sameTokens())
        co_return;
    if (!tokens.ok()) {
        QCoro::Task<> failed = handleRefreshFailure(tokens.error(), refreshToken);
        co_await std::move(failed);
        co_return;
    }
    QCoro::Task<Acceptance> task = accept(tokens.value());
    const Acceptance accepted = co_await std::move(task);
    // Failed is the one outcome left to handle, and retryToken is the new refresh token rather
    // than the one this call began with. After Retrying, accept() has already planned the next
    // try.
    if (accepted.kind == Acceptance::Kind::Failed) {
        QCoro::Task<> failed = handleRefreshFailure(accepted.error, accepted.retryToken);
        co_await std::move(failed);
    }
}

QCoro::Task<> AuthStore::handleRefreshFailure(AuthError error, QString retryToken)
{
    // These two codes mean that the same token would be refused again, so the session ends,
    // without an error for the views.
    if (error.code == AuthErrorCode::InvalidCode || error.code == AuthErrorCode::Expired) {
        qCInfo(lcAccount) << "the auth service refused the session";
        QCoro::Task<> forget = forgetSession(std::nullopt);
        co_await std::move(forget);
        co_return;
    }
    // No answer, too many attempts or a failure on the way (server, reply, credential
    // store): try again later. Signing out here would throw away changes not yet sent.
    qCInfo(lcAccount).noquote() << QStringLiteral("session refresh failed (%1); trying again shortly")
                                       .arg(authErrorCodeName(error.code));
    // While a session is held the state stays as it is, so a signed-in user notices nothing of a
    // failed refresh.
    if (!m_session)
        setState(AuthState::offline());
    scheduleRefresh(kRetryMs, retryToken);
}

// ---------------------------------------------------------------------------------------
// Ending a session

void AuthStore::dropSession()
{
    // Leaves the epoch and the state to the callers, which both end the session epoch first.
    m_timer.reset();
    forgetVerifier();
    m_session.reset();
    m_factorId.reset();
}

QCoro::Task<> AuthStore::forgetSession(std::optional<AuthErrorCode> error)
{
    // Comes first, so that a refresh under way cannot bring the session back after it was dropped.
    m_epochs.endSession();
    dropSession();
    // Asked for before the state changes, so that whoever reacts to the signed-out state
    // finds the credential store already being cleared.
    QCoro::Task<services::Result<>> clear = m_secrets.authTokenClear();
    setState(AuthState::signedOut(error));
    // Past this wait no member is used, so no ticket is needed.
    const services::Result<> cleared = co_await std::move(clear);
    if (!cleared.ok())
        qCWarning(lcAccount) << "could not clear the stored session";
}

QCoro::Task<> AuthStore::signOut()
{
    // Copied now because forgetSession() empties m_session, and the service is told with this
    // token afterwards.
    const std::optional<QString> token = accessToken();
    AuthApi& api = m_api; // the store may be gone once the clearing has finished
    QCoro::Task<> forget = forgetSession(std::nullopt);
    co_await std::move(forget);
    if (!token)
        co_return;
    QCoro::Task<AuthResult<>> logout = api.signOut(*token);
    const AuthResult<> told = co_await std::move(logout);
    if (!told.ok())
        qCInfo(lcAccount).noquote() << QStringLiteral("the auth service did not confirm the sign-out (%1); "
                                                      "it ends here anyway")
                                           .arg(authErrorCodeName(told.error().code));
}

// ---------------------------------------------------------------------------------------
// Second factor and adopted sessions

QCoro::Task<> AuthStore::verifyMfa(QString code)
{
    if (m_state.status != AuthStatus::Mfa || !m_session || !m_factorId)
        co_return;
    const std::optional<QString> normalised = normaliseOneTimeCode(code);
    if (!normalised) {
        setState(AuthState::mfa(AuthErrorCode::InvalidCode));
        co_return;
    }
    const Epochs::Ticket ticket = m_epochs.ticket();
    QCoro::Task<AuthResult<TokenReply>> verify =
        m_api.verifyFactor(m_session->accessToken, *m_factorId, *normalised);
    const AuthResult<TokenReply> tokens = co_await std::move(verify);
    // Only the end of the session voids the answer: a refresh that came in meanwhile still
    // leaves these tokens the newest.
    if (!ticket.sameSession())
        co_return;
    if (!tokens.ok()) {
        // A refresh during the wait may have moved the state on, to offline for instance; the
        // error is then not shown.
        if (m_state.status == AuthStatus::Mfa)
            setState(AuthState::mfa(tokens.error().code));
        co_return;
    }
    QCoro::Task<Acceptance> task = accept(tokens.value());
    const Acceptance accepted = co_await std::move(task);
    // The session is kept here, unlike in completeSignIn(), so the user can enter another code.
    if (accepted.kind == Acceptance::Kind::Failed && m_state.status == AuthStatus::Mfa)
        setState(AuthState::mfa(accepted.error.code));
}

QCoro::Task<std::optional<AuthError>> AuthStore::adopt(TokenReply tokens)
{
    QCoro::Task<Acceptance> task = accept(std::move(tokens));
    const Acceptance accepted = co_await std::move(task);
    // Superseded counts as no failure, since something newer took over. Retrying does answer its
    // error, although a refresh is already planned.
    if (accepted.kind == Acceptance::Kind::Failed || accepted.kind == Acceptance::Kind::Retrying)
        co_return accepted.error;
    co_return std::nullopt;
}

} // namespace kelu::account
