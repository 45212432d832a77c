// The sign-in state machine against a scripted auth service, a hand-driven clock and a
// credential store in memory.

#include "account/AuthStore.h"

#include "AuthTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace kelu;
using namespace kelu::account;
using namespace kelu::test;
using sync::CannedReply;

namespace
{

// Each test queues the service's replies, triggers the store through start, a callback, a clock
// advance or an awaited call, then compares the published state with the access token in memory,
// the refresh token in the credential store, the pending timers and the requests sent. Replies
// have to be queued before the trigger, because the requests they answer are made inside it.
// Table-driven tests build a fresh Scenario for each row, while the fixture tests inherit one.
// Scenario's helpers bring the store to a signed-in or browser sign-in starting point, and the
// second-factor fixture builds on the latter.
constexpr qint64 kMinute = 60000;
const QString kCallback = QStringLiteral("kelu-widget://auth/callback?code=c-1");

// One store in its world, started or not.
struct Scenario : AuthWorld {
    // Subscribing before start() means the status published by the restore is recorded too, so a
    // full browser sign-in reads SignedOut, Waiting, SignedIn in `seen`.
    Scenario()
    {
        unsubscribe = store.subscribe([this](const AuthState& s) { seen.append(s.status); });
    }
    // `stop` is empty when start() never ran, and calling an empty std::function throws. The body
    // runs before the members are destroyed, so the store still exists here. A test that already
    // called stop() gets a second call, which therefore has to be harmless.
    ~Scenario()
    {
        if (stop)
            stop();
    }

    // The token must be in place before store.start(), which begins the restore. Without an
    // argument secrets.token is left as it is, so a test can prepare the credential store itself.
    // Draining the events lets undelayed replies be handled, and callers can check the restored
    // state straight away.
    void start(std::optional<QString> storedToken = std::nullopt)
    {
        if (storedToken)
            secrets.token = *storedToken;
        stop = store.start();
        drainEvents();
    }
    // Restored from a stored token into a session at aal2: access a-1, refresh r-1.
    void startSignedIn()
    {
        // An aal2 token avoids the factor question, so one queued reply is enough to reach
        // SignedIn.
        replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"));
        start(QStringLiteral("r-0"));
        // A fatal assertion returns from this helper only, not from the test that called it.
        ASSERT_EQ(store.state().status, AuthStatus::SignedIn);
        // The restore's own request and statuses are dropped, so later counts start at zero: the
        // first timed refresh gives refreshes().size() == 1, and an empty `seen` means that
        // nothing was published since.
        transport.clearRequests();
        seen.clear();
    }
    // Signed out, then a browser sign-in whose exchange answers `tokens`.
    void signInWithBrowser(const QJsonObject& tokens, const QString& callback = kCallback)
    {
        // For an aal1 token the factor reply has to be queued before this helper is called, since
        // the question follows the exchange directly and tests read the outcome as soon as the
        // helper returns.
        start();
        store.signIn(QStringLiteral("en"));
        replyTokens(tokens);
        links.callback(callback);
    }
    // Lets a delayed reply arrive.
    static void wait(int ms) { await(delay(ms)); }
    // Requests of the refresh grant so far.
    QList<sync::HttpRequest> refreshes() const { return sent("/auth/v1/token", "refresh_token"); }

    // The collaborators live in the AuthWorld base, so they are built before the store and
    // destroyed after it.
    AuthStore store{api, secrets, links, clock, scheduler, options()};
    std::function<void()> stop;
    std::function<void()> unsubscribe;
    QList<AuthStatus> seen;
};

// Inheriting Scenario lets TEST_F bodies use the store, the fakes and the helpers by plain name,
// with a new world for each test.
class AuthStoreTest : public ::testing::Test, public Scenario
{
};

// A missing or non-string field gives an empty string, so a wrong request shows up as a failed
// comparison.
QString refreshTokenSent(const sync::HttpRequest& r)
{
    return bodyOf(r).value("refresh_token").toString();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Restore at start

TEST_F(AuthStoreTest, RestoreWithoutAStoredTokenSignsOutWithoutAsking)
{
    // With no token there is nothing to retry, which is why the empty scheduler is checked as well
    // as the absence of requests.
    start();
    EXPECT_EQ(store.state(), AuthState::signedOut());
    EXPECT_TRUE(transport.requests().isEmpty());
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// The restore spends r-0 and must store its successor r-1, or the next start would present a used
// token. The access token is read from the store object, while only the refresh token is looked
// for in the credential store.
TEST_F(AuthStoreTest, RestoreRefreshesTheStoredTokenAndKeepsTheNewOne)
{
    const QString access = accessToken("aal2", "a-1");
    replyTokens(tokenBody(access, "r-1"));
    start(QStringLiteral("r-0"));

    EXPECT_EQ(store.state(), AuthState::signedIn(QStringLiteral("ada@example.org")));
    EXPECT_EQ(store.accessToken(), access);
    EXPECT_EQ(store.userId(), kUserId);
    EXPECT_EQ(secrets.token, QStringLiteral("r-1"));

    ASSERT_EQ(transport.requests().size(), 1) << "at aal2 there is no factor question";
    const sync::HttpRequest& r = transport.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url.toString(), "http://backend.test/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(bodyOf(r), (QJsonObject{{"refresh_token", "r-0"}}));
    EXPECT_EQ(r.header("apikey"), "pk_test");
    EXPECT_EQ(r.header("content-type"), "application/json");
    // No access token exists yet at this point: the refresh token in the body is the credential,
    // and only the API key goes in the headers.
    EXPECT_TRUE(r.header("authorization").isNull());
}

// Two outcomes are kept apart. Failures that say nothing about the token leave the store offline
// with the token kept, even a 200 whose body is incomplete. Only an answer that rejects the token
// signs out and clears it. The two 400 rows carry their reason in different fields, `error` and
// `error_code`, and both must be recognised.
TEST(AuthStoreRestore, FailuresAtStartRetryOrSignOut)
{
    struct Case {
        const char* name;
        CannedReply reply;
        AuthState state; // right after the failure
    };
    const Case cases[] = {
        {"rate limited", CannedReply::json(429, QJsonObject{{"msg", "slow down"}}), AuthState::offline()},
        {"no answer", CannedReply::networkError(), AuthState::offline()},
        {"server error", CannedReply::json(500, QJsonObject{{"msg", "boom"}}), AuthState::offline()},
        {"reply failing its check", CannedReply::json(200, QJsonObject{{"access_token", "a"}}),
         AuthState::offline()},
        {"token refused", CannedReply::json(400, QJsonObject{{"error", "invalid_grant"}}),
         AuthState::signedOut()},
        {"token expired", CannedReply::json(400, QJsonObject{{"error_code", "refresh_token_expired"}}),
         AuthState::signedOut()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.replyTokens(c.reply);
        s.start(QStringLiteral("r-0"));
        EXPECT_EQ(s.store.state(), c.state);
        EXPECT_EQ(s.store.accessToken(), std::nullopt);

        if (c.state.status == AuthStatus::SignedOut) {
            EXPECT_EQ(s.secrets.token, std::nullopt) << "a refused token is cleared";
            EXPECT_EQ(s.scheduler.pendingCount(), 0u);
            continue;
        }
        EXPECT_EQ(s.secrets.token, QStringLiteral("r-0")) << "kept for the retry";
        // Stopping one millisecond short and then advancing by one pins the retry to exactly
        // kRetryMs. The good reply is queued between the two steps because the last millisecond
        // sends the request.
        s.scheduler.advance(kRetryMs - 1);
        EXPECT_EQ(s.refreshes().size(), 1) << "no retry before 30 s";
        s.replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"));
        s.scheduler.advance(1);
        ASSERT_EQ(s.refreshes().size(), 2);
        EXPECT_EQ(refreshTokenSent(s.refreshes().last()), "r-0");
        EXPECT_EQ(s.store.state().status, AuthStatus::SignedIn);
    }
}

// A store that cannot be read is not the same as one without a token. Treating it as empty would
// sign the user out although r-0 is still there. With no token in hand no request can be made, so
// the retry has to read the credential store again before it refreshes.
TEST_F(AuthStoreTest, UnreadableCredentialStoreAtStartIsRetriedNotSignedOut)
{
    secrets.token = QStringLiteral("r-0");
    secrets.failure = QStringLiteral("Schlüsselbund gesperrt");
    start();
    EXPECT_EQ(store.state(), AuthState::offline());
    EXPECT_TRUE(transport.requests().isEmpty());

    secrets.failure = std::nullopt;
    replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"));
    scheduler.advance(kRetryMs);
    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);
    EXPECT_EQ(refreshTokenSent(refreshes().first()), "r-0");
}

// ---------------------------------------------------------------------------------------
// The refresh timer

TEST(AuthStoreRefresh, RunsAMinuteBeforeExpiryWithTheNewestToken)
{
    // expires_at counts in seconds and the test clock in milliseconds, hence the division.
    const qint64 nowS = kStartMs / 1000;
    struct Case {
        const char* name;
        std::optional<qint64> expiresAt; // seconds; else expires_in 3600 counts
        qint64 delayMs;
    };
    // The delay is the remaining lifetime less one minute, never below zero. 3600 s is 60 minutes
    // and gives 59; 600 s is 10 minutes and gives 9; 30 s would give minus 30 s and a past expiry
    // even less, so both become 0.
    const Case cases[] = {
        {"expires_in 3600", std::nullopt, 59 * kMinute},
        {"expires_at in 10 minutes", nowS + 600, 9 * kMinute},
        {"expires_at in 30 seconds", nowS + 30, 0},
        {"expires_at already past", nowS - 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1", 3600, c.expiresAt));
        s.start(QStringLiteral("r-0"));
        ASSERT_EQ(s.store.state().status, AuthStatus::SignedIn);
        EXPECT_EQ(s.scheduler.nextDueMs(), kStartMs + c.delayMs);

        // With a delay of 0 there is no moment before the timer is due, so this check applies to
        // the later timers only.
        if (c.delayMs > 0) {
            s.scheduler.advance(c.delayMs - 1);
            EXPECT_EQ(s.refreshes().size(), 1);
        }
        s.replyTokens(tokenBody(accessToken("aal2", "a-2"), "r-2"));
        // A timer with delay 0 does not run by itself during start(); it stays pending until the
        // scheduler is advanced, and advance(0) is enough to fire it.
        s.scheduler.advance(c.delayMs > 0 ? 1 : 0);
        ASSERT_EQ(s.refreshes().size(), 2);
        EXPECT_EQ(refreshTokenSent(s.refreshes().last()), "r-1");
        EXPECT_EQ(s.store.accessToken(), accessToken("aal2", "a-2"));
        // The second reply brings the usual 3600 s lifetime, so the following refresh is due 59
        // minutes after the current clock time, whatever the first delay was.
        EXPECT_EQ(s.scheduler.nextDueMs(), s.clock.nowMs() + 59 * kMinute) << "the next one is set";
        EXPECT_EQ(s.scheduler.pendingCount(), 1u) << "one timer only";
    }
}

// Unlike at start, a passing failure here must not change the published state: the access token
// still works. The timer fires at 59 minutes of a 60-minute lifetime and the retry follows 30
// seconds later, before the old token expires. A refusal ends the session at once, whether it
// comes as 400 or 403.
TEST(AuthStoreRefresh, FailuresWhileSignedInKeepTheSessionUnlessTheTokenIsRefused)
{
    struct Case {
        const char* name;
        CannedReply reply;
        bool refused;
    };
    const Case cases[] = {
        {"server error", CannedReply::json(500, QJsonObject{{"msg", "boom"}}), false},
        {"no answer", CannedReply::networkError(), false},
        {"rate limited", CannedReply::json(429, QJsonObject{}), false},
        {"reply failing its check", CannedReply::json(200, QJsonObject{{"user", 1}}), false},
        {"token refused", CannedReply::json(400, QJsonObject{{"error", "invalid_grant"}}), true},
        {"session gone", CannedReply::json(403, QJsonObject{{"error_code", "session_not_found"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.startSignedIn();
        s.replyTokens(c.reply);
        s.scheduler.advance(59 * kMinute);
        ASSERT_EQ(s.refreshes().size(), 1);

        if (c.refused) {
            EXPECT_EQ(s.store.state(), AuthState::signedOut());
            EXPECT_EQ(s.store.accessToken(), std::nullopt);
            EXPECT_EQ(s.secrets.token, std::nullopt);
            EXPECT_EQ(s.scheduler.pendingCount(), 0u);
            continue;
        }
        // startSignedIn() cleared `seen`, so an empty list proves that no status was published at
        // all, not even SignedIn a second time.
        EXPECT_TRUE(s.seen.isEmpty()) << "the state is kept";
        EXPECT_EQ(s.store.accessToken(), accessToken("aal2", "a-1")) << "the old token stays in use";
        EXPECT_EQ(s.secrets.token, QStringLiteral("r-1"));
        s.replyTokens(tokenBody(accessToken("aal2", "a-2"), "r-2"));
        s.scheduler.advance(kRetryMs);
        ASSERT_EQ(s.refreshes().size(), 2);
        EXPECT_EQ(refreshTokenSent(s.refreshes().last()), "r-1");
        EXPECT_EQ(s.store.accessToken(), accessToken("aal2", "a-2"));
    }
}

// By the time the write fails the service has already replaced r-1 with r-2. The store therefore
// goes on using a-1 and must remember r-2 in memory, although the credential store could not take
// it. Reading the token back for the retry would send r-1.
TEST_F(AuthStoreTest, ARefreshedTokenTheCredentialStoreRefusesIsRetriedWithTheNewToken)
{
    startSignedIn();
    secrets.writeFailure = QStringLiteral("Schlüsselbund gesperrt");
    replyTokens(tokenBody(accessToken("aal2", "a-2"), "r-2"));
    scheduler.advance(59 * kMinute);

    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);
    EXPECT_EQ(store.accessToken(), accessToken("aal2", "a-1"));

    // The retry brings a third pair, which tells a completed second refresh apart from a late use
    // of a-2 and r-2.
    secrets.writeFailure = std::nullopt;
    replyTokens(tokenBody(accessToken("aal2", "a-3"), "r-3"));
    scheduler.advance(kRetryMs);
    ASSERT_EQ(refreshes().size(), 2);
    EXPECT_EQ(refreshTokenSent(refreshes().last()), "r-2") << "the service has rotated r-1 away";
    EXPECT_EQ(secrets.token, QStringLiteral("r-3"));
    EXPECT_EQ(store.accessToken(), accessToken("aal2", "a-3"));
}

// ---------------------------------------------------------------------------------------
// Browser sign-in

TEST(AuthStoreSignIn, OpensTheSiteInTheUsersLanguageWithTheChallenge)
{
    // English has its own path segment and German is served without one; both URLs carry the same
    // challenge.
    struct Case {
        const char* language;
        QString url;
    };
    const Case cases[] = {
        {"en", "https://sign.example/en/login?challenge=" + kRfcChallenge},
        {"de", "https://sign.example/login?challenge=" + kRfcChallenge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Scenario s;
        s.start();
        s.store.signIn(QString::fromLatin1(c.language));
        EXPECT_EQ(s.store.state(), AuthState::waiting(c.url));
        EXPECT_EQ(s.links.opened, QStringList{c.url});
        // Reopening must repeat the same URL. A new challenge would no longer belong to the
        // verifier kept for the sign-in under way.
        s.store.reopen();
        EXPECT_EQ(s.links.opened, (QStringList{c.url, c.url}));
        EXPECT_TRUE(s.transport.requests().isEmpty());
    }
}

// The callback's optional `challenge` and `guest` parameters are handed on as a GameClaim after
// the sign-in. They take no part in the exchange, whose body holds just the code and the verifier.
TEST_F(AuthStoreTest, CallbackWithACodeExchangesItWithTheVerifier)
{
    const QString challenge = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString guest = QStringLiteral("7d9e1f20-3a4b-4c5d-8e6f-708192a3b4c5");
    signInWithBrowser(tokenBody(accessToken("aal2", "a-1"), "r-1"),
                      kCallback + "&challenge=" + challenge + "&guest=" + guest);

    EXPECT_EQ(store.state(), AuthState::signedIn(QStringLiteral("ada@example.org")));
    // The exchange has no status of its own: the store goes from Waiting directly to SignedIn.
    EXPECT_EQ(seen, (QList{AuthStatus::SignedOut, AuthStatus::Waiting, AuthStatus::SignedIn}));
    EXPECT_EQ(store.userId(), kUserId);
    EXPECT_EQ(secrets.token, QStringLiteral("r-1"));
    EXPECT_EQ(claims, (QList{GameClaim{challenge, guest}}));

    const auto exchanges = sent("/auth/v1/token", "pkce");
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(bodyOf(exchanges.first()),
              (QJsonObject{{"auth_code", "c-1"}, {"code_verifier", kRfcVerifier}}));
    EXPECT_TRUE(exchanges.first().header("authorization").isNull());

    // The verifier served its one exchange.
    links.callback(QStringLiteral("kelu-widget://auth/callback?code=c-2"));
    EXPECT_EQ(sent("/auth/v1/token").size(), 1);
    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);

    // Signed in, a new sign-in is not offered.
    store.signIn(QStringLiteral("en"));
    EXPECT_EQ(links.opened.size(), 1);
    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);
}

// The first reply takes 30 ms and the second none. If the second callback started its own
// exchange, a-x would arrive first and sign in with the wrong code, so ending with a-1 after a
// single exchange shows that it was held back.
TEST_F(AuthStoreTest, ASecondCallbackDuringTheExchangeIsIgnored)
{
    start();
    store.signIn(QStringLiteral("de"));
    replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"), 30);
    replyTokens(tokenBody(accessToken("aal2", "a-x"), "r-x"));
    links.callback(kCallback);
    links.callback(QStringLiteral("kelu-widget://auth/callback?code=c-2"));
    ASSERT_TRUE(spinUntil([&] { return store.state().status == AuthStatus::SignedIn; }));

    const auto exchanges = sent("/auth/v1/token", "pkce");
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(bodyOf(exchanges.first()).value("auth_code"), "c-1");
    EXPECT_EQ(store.accessToken(), accessToken("aal2", "a-1"));
}

// Cancelling has to work at two points: before the callback, where no request may be made, and
// during the exchange, where the request is already out and only its result can be dropped.
TEST_F(AuthStoreTest, CallbacksAfterCancelAreIgnored)
{
    start();
    store.signIn(QStringLiteral("en"));
    store.cancel();
    EXPECT_EQ(store.state(), AuthState::signedOut());
    links.callback(kCallback);
    EXPECT_TRUE(transport.requests().isEmpty());
    EXPECT_EQ(store.state(), AuthState::signedOut());

    // Cancelled while the exchange is under way: its late answer changes nothing.
    store.signIn(QStringLiteral("en"));
    replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"), 20);
    links.callback(kCallback);
    ASSERT_EQ(sent("/auth/v1/token").size(), 1);
    store.cancel();
    // The reply is due after 20 ms, so 60 ms gives it time to arrive. Without the wait the checks
    // would pass before there was anything to ignore.
    wait(60);
    EXPECT_EQ(store.state(), AuthState::signedOut());
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(secrets.token, std::nullopt);
}

// The status alone does not decide the code: both 400 rows end differently because their bodies
// name different errors. A 502 and a malformed 200 fall back to Unknown.
TEST(AuthStoreSignInFailures, EndSignedOutWithTheFailuresCode)
{
    struct Case {
        const char* name;
        std::optional<CannedReply> reply; // none: the callback carries the site's error
        AuthErrorCode code;
    };
    const Case cases[] = {
        {"expired flow",
         CannedReply::json(400, QJsonObject{{"code", 400},
                                            {"error_code", "flow_state_expired"},
                                            {"msg", "PKCE flow state has expired"}}),
         AuthErrorCode::Expired},
        {"code refused", CannedReply::json(400, QJsonObject{{"error", "invalid_grant"}}),
         AuthErrorCode::InvalidCode},
        {"rate limited", CannedReply::json(429, QJsonObject{}), AuthErrorCode::RateLimited},
        {"no answer", CannedReply::networkError(), AuthErrorCode::Network},
        {"server error", CannedReply::json(502, QJsonObject{}), AuthErrorCode::Unknown},
        {"reply failing its check", CannedReply::json(200, QJsonObject{{"access_token", "a"}}),
         AuthErrorCode::Unknown},
        {"site error", std::nullopt, AuthErrorCode::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.start();
        s.store.signIn(QStringLiteral("en"));
        if (c.reply)
            s.replyTokens(*c.reply);
        // The valid claim challenge is added on purpose, so that the empty `claims` below shows
        // that a claim is handed on only after a successful exchange. The site's own error carries
        // no code, and so no exchange is sent.
        s.links.callback(c.reply ? kCallback + "&challenge=0123456789abcdef0123456789abcdef"
                                 : QStringLiteral("kelu-widget://auth/callback?error=access_denied"));
        EXPECT_EQ(s.store.state(), AuthState::signedOut(c.code));
        EXPECT_EQ(s.sent("/auth/v1/token").size(), c.reply ? 1 : 0);
        EXPECT_EQ(s.store.accessToken(), std::nullopt);
        EXPECT_TRUE(s.claims.isEmpty());
    }
}

// A callback whose code is no sign-in's of ours (a stray address, or a code made for
// somebody else's verifier) must not end the sign-in under way: it goes on waiting, and its
// own callback, even one that came while the stray code was being tried, signs in.
TEST(AuthStoreSignInFailures, ACodeOfNoSignInOfOursKeepsTheSignInWaiting)
{
    // These two errors speak about the code that was presented, not about the sign-in under way.
    // That sets them apart from `invalid_grant` and an expired flow, which end it.
    const QString stray = QStringLiteral("kelu-widget://auth/callback?code=x");
    const struct {
        const char* name;
        CannedReply reply;
    } cases[] = {
        {"unknown code", CannedReply::json(404, QJsonObject{{"code", 404},
                                                            {"error_code", "flow_state_not_found"},
                                                            {"msg", "Invalid flow state, no valid flow state found"}})},
        {"another verifier's code",
         CannedReply::json(403, QJsonObject{{"code", 403},
                                            {"error_code", "bad_code_verifier"},
                                            {"msg", "Code verifier does not match code challenge"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Scenario s;
            s.start();
            s.store.signIn(QStringLiteral("en"));
            // The URL is kept to show that the store is still waiting with the same challenge, not
            // with a sign-in begun anew.
            const QString loginUrl = s.store.state().loginUrl;
            s.replyTokens(c.reply);
            s.links.callback(stray);
            EXPECT_EQ(s.store.state(), AuthState::waiting(loginUrl));

            s.replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"));
            s.links.callback(kCallback);
            EXPECT_EQ(s.store.state().status, AuthStatus::SignedIn);
            const auto exchanges = s.sent("/auth/v1/token", "pkce");
            ASSERT_EQ(exchanges.size(), 2);
            // The failed attempt must not use up the verifier, because the real code can only be
            // exchanged with the one whose challenge was sent to the site.
            EXPECT_EQ(bodyOf(exchanges[1]), (QJsonObject{{"auth_code", "c-1"}, {"code_verifier", kRfcVerifier}}));
        }
        {
            // The sign-in's own callback arrives while the stray code is still being tried.
            Scenario s;
            s.start();
            s.store.signIn(QStringLiteral("en"));
            // The table row is const, so a copy receives the delay. The 30 ms keep the stray
            // exchange open while the second callback arrives.
            CannedReply slow = c.reply;
            slow.delayMs = 30;
            s.replyTokens(slow);
            s.replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"));
            s.links.callback(stray);
            // This callback must be remembered until the stray code has been refused and then be
            // exchanged. Had the first code succeeded, the second would have been dropped instead,
            // as in ASecondCallbackDuringTheExchangeIsIgnored.
            s.links.callback(kCallback);
            ASSERT_TRUE(spinUntil([&] { return s.store.state().status == AuthStatus::SignedIn; }))
                << authStatusName(s.store.state().status).toStdString();
            const auto exchanges = s.sent("/auth/v1/token", "pkce");
            ASSERT_EQ(exchanges.size(), 2);
            EXPECT_EQ(bodyOf(exchanges[0]).value("auth_code"), "x");
            EXPECT_EQ(bodyOf(exchanges[1]).value("auth_code"), "c-1");
        }
    }
}

// A new sign-in has no earlier session to fall back on, so a failed write ends it with Unknown and
// leaves neither a token nor a timer. During a refresh the same failure only leads to a retry.
TEST_F(AuthStoreTest, ACredentialStoreRefusingTheNewTokenEndsTheSignIn)
{
    secrets.writeFailure = QStringLiteral("Schlüsselbund gesperrt");
    signInWithBrowser(tokenBody(accessToken("aal2", "a-1"), "r-1"));
    EXPECT_EQ(store.state(), AuthState::signedOut(AuthErrorCode::Unknown));
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// ---------------------------------------------------------------------------------------
// The factor question and the second factor

TEST(AuthStoreFactors, OneFactorSessionsAskWhetherASecondIsNeeded)
{
    // A factor counts only when it is both of kind totp and verified. The second row fails on the
    // status, the third on the kind, and the last shows that an unverified entry ahead of the
    // verified one is skipped when the factor id is chosen.
    struct Case {
        const char* name;
        QJsonArray factors;
        AuthStatus status;
    };
    const Case cases[] = {
        {"no factors", {}, AuthStatus::SignedIn},
        {"only an unfinished set-up", {factorJson("f-new", "totp", "unverified")}, AuthStatus::SignedIn},
        {"another kind", {factorJson("f-phone", "phone", "verified")}, AuthStatus::SignedIn},
        {"a verified app",
         {factorJson("f-new", "totp", "unverified"), factorJson(kFactorId, "totp", "verified")},
         AuthStatus::Mfa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        const QString access = accessToken("aal1", "a-1");
        // The reply to the question is queued first because signInWithBrowser() runs through the
        // exchange and the question in one go.
        s.replyFactors(c.factors);
        s.signInWithBrowser(tokenBody(access, "r-1"));
        EXPECT_EQ(s.store.state().status, c.status);
        EXPECT_EQ(s.store.state().error, std::nullopt);

        const auto asked = s.sent("/auth/v1/user");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().method, "GET");
        EXPECT_EQ(asked.first().header("authorization"), "Bearer " + access.toUtf8());
        EXPECT_EQ(asked.first().header("apikey"), "pk_test");
        if (c.status == AuthStatus::Mfa) {
            EXPECT_EQ(s.store.factorId(), kFactorId);
            EXPECT_EQ(s.store.userId(), std::nullopt) << "not signed in until the second factor";
            // The one-factor token has to stay available here: the challenge and verify calls are
            // authorised with it.
            EXPECT_EQ(s.store.accessToken(), access);
        }
    }
}

// The tokens are saved before the question is asked, so losing the connection there leaves a
// session that can be resumed. The store goes offline instead of signing out.
TEST_F(AuthStoreTest, AFactorQuestionWithoutAnswerGoesOfflineAndRetriesTheRefresh)
{
    replyFactors(CannedReply::networkError());
    signInWithBrowser(tokenBody(accessToken("aal1", "a-1"), "r-1"));
    EXPECT_EQ(store.state(), AuthState::offline());
    EXPECT_EQ(secrets.token, QStringLiteral("r-1"));
    EXPECT_EQ(scheduler.nextDueMs(), kStartMs + kRetryMs) << "the retry replaced the refresh timer";
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    // The retry starts over with a refresh and does not merely repeat the question, so it needs a
    // reply for each.
    replyTokens(tokenBody(accessToken("aal1", "a-2"), "r-2"));
    replyFactors(QJsonArray{});
    scheduler.advance(kRetryMs);
    ASSERT_EQ(refreshes().size(), 1);
    EXPECT_EQ(refreshTokenSent(refreshes().first()), "r-1");
    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);

    // Signed in already, the same failure keeps the state.
    replyTokens(tokenBody(accessToken("aal1", "a-3"), "r-3"));
    replyFactors(CannedReply::networkError());
    scheduler.advance(59 * kMinute);
    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);
    EXPECT_EQ(scheduler.nextDueMs(), clock.nowMs() + kRetryMs);
}

// An answered error is treated differently from no answer. In a browser sign-in it ends the
// attempt and clears the r-1 that was already saved; in a running session it only puts the next
// refresh off by kRetryMs.
TEST_F(AuthStoreTest, AFailedFactorQuestionEndsASignInButOnlyDelaysARefresh)
{
    replyFactors(CannedReply::json(500, QJsonObject{{"msg", "boom"}}));
    signInWithBrowser(tokenBody(accessToken("aal1", "a-1"), "r-1"));
    EXPECT_EQ(store.state(), AuthState::signedOut(AuthErrorCode::Unknown));
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(secrets.token, std::nullopt) << "a half-made session must not return at the next start";
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A second, independent world covers the running session. It starts at aal2, and the refresh
    // then brings an aal1 token, which is what makes the store ask about factors.
    Scenario later;
    later.startSignedIn();
    later.replyTokens(tokenBody(accessToken("aal1", "a-2"), "r-2"));
    later.replyFactors(CannedReply::json(500, QJsonObject{}));
    later.scheduler.advance(59 * kMinute);
    EXPECT_TRUE(later.seen.isEmpty()) << "still signed in";
    EXPECT_EQ(later.scheduler.nextDueMs(), later.clock.nowMs() + kRetryMs);
    // An aal2 token this time, so the retry finishes without another question. It must send r-2:
    // the refresh itself succeeded and replaced r-1 even though the question after it failed.
    later.replyTokens(tokenBody(accessToken("aal2", "a-3"), "r-3"));
    later.scheduler.advance(kRetryMs);
    EXPECT_EQ(refreshTokenSent(later.refreshes().last()), "r-2");
    EXPECT_EQ(later.store.accessToken(), accessToken("aal2", "a-3"));
}

// Tests here begin in the Mfa state with a-1 at aal1 and r-1 stored. The set-up requests are
// cleared, so what remains is what verifyMfa() or signOut() sends. If the state is wrong, the
// fatal assertion in SetUp keeps the test body from running.
class AuthStoreMfaTest : public AuthStoreTest
{
protected:
    void SetUp() override
    {
        replyFactors(QJsonArray{factorJson(kFactorId, "totp", "verified")});
        signInWithBrowser(tokenBody(accessToken("aal1", "a-1"), "r-1"));
        ASSERT_EQ(store.state(), AuthState::mfa());
        transport.clearRequests();
    }
    void replyChallenge(CannedReply reply)
    {
        transport.enqueue("POST", "/auth/v1/factors/" + kFactorId + "/challenge", std::move(reply));
    }
    void replyVerify(CannedReply reply)
    {
        transport.enqueue("POST", "/auth/v1/factors/" + kFactorId + "/verify", std::move(reply));
    }
};

// The length is tested on both sides of six, along with a letter among six characters and empty
// input. The code is checked locally, so a typing error costs no challenge at the service, and the
// state stays Mfa for another try.
TEST_F(AuthStoreMfaTest, CodesThatAreNotSixDigitsFailWithoutARequest)
{
    for (const char* code : {"12345", "1234567", "12a456", ""}) {
        SCOPED_TRACE(code);
        await(store.verifyMfa(QString::fromLatin1(code)));
        EXPECT_EQ(store.state(), AuthState::mfa(AuthErrorCode::InvalidCode));
    }
    EXPECT_TRUE(transport.requests().isEmpty());
}

// Spaces are removed before the six-digit check, so " 123 456 " is sent as "123456". Both requests
// carry the aal1 token, because the aal2 one arrives only with the verify reply. The challenge id
// links the two calls.
TEST_F(AuthStoreMfaTest, AVerifiedCodeSignsIn)
{
    const QString access = accessToken("aal1", "a-1");
    replyChallenge(CannedReply::json(200, QJsonObject{{"id", "ch-1"}, {"type", "totp"}}));
    replyVerify(CannedReply::json(200, tokenBody(accessToken("aal2", "a-2"), "r-2")));
    await(store.verifyMfa(QStringLiteral(" 123 456 ")));

    EXPECT_EQ(store.state(), AuthState::signedIn(QStringLiteral("ada@example.org")));
    EXPECT_EQ(store.userId(), kUserId);
    EXPECT_EQ(secrets.token, QStringLiteral("r-2"));

    const auto& requests = transport.requests();
    ASSERT_EQ(requests.size(), 2) << "challenge and verify; no factor question at aal2";
    EXPECT_EQ(requests[0].path(), "/auth/v1/factors/" + kFactorId + "/challenge");
    EXPECT_EQ(bodyOf(requests[0]), QJsonObject());
    EXPECT_EQ(requests[1].path(), "/auth/v1/factors/" + kFactorId + "/verify");
    EXPECT_EQ(bodyOf(requests[1]), (QJsonObject{{"challenge_id", "ch-1"}, {"code", "123456"}}));
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("authorization"), "Bearer " + access.toUtf8());
        EXPECT_EQ(r.header("content-type"), "application/json");
    }
}

// The rows share one fixture on purpose: each failure has to leave the factor, the token and the
// Mfa state intact, or the next row could not run. The error of the latest attempt replaces the
// one before it.
TEST_F(AuthStoreMfaTest, AFailedVerificationStaysWithItsCode)
{
    struct Case {
        const char* name;
        CannedReply challenge;
        std::optional<CannedReply> verify;
        AuthErrorCode code;
    };
    const Case cases[] = {
        {"wrong code", CannedReply::json(200, QJsonObject{{"id", "ch-1"}}),
         CannedReply::json(422, QJsonObject{{"code", 422},
                                            {"error_code", "mfa_verification_failed"},
                                            {"msg", "Invalid TOTP code entered"}}),
         AuthErrorCode::InvalidCode},
        {"no answer", CannedReply::networkError(), std::nullopt, AuthErrorCode::Network},
        {"challenge without id", CannedReply::json(200, QJsonObject{}), std::nullopt, AuthErrorCode::Unknown},
        {"rate limited", CannedReply::json(200, QJsonObject{{"id", "ch-1"}}),
         CannedReply::json(429, QJsonObject{}), AuthErrorCode::RateLimited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replyChallenge(c.challenge);
        // Rows without a verify reply fail at the challenge, so no verify request is expected and
        // none is scripted.
        if (c.verify)
            replyVerify(*c.verify);
        await(store.verifyMfa(QStringLiteral("123456")));
        EXPECT_EQ(store.state(), AuthState::mfa(c.code));
        EXPECT_EQ(store.accessToken(), accessToken("aal1", "a-1"));
    }
}

// Leaving the code form takes a real sign-out, since a token was stored before the second factor
// was asked for. Left in place, it would be picked up at the next start.
TEST_F(AuthStoreMfaTest, CancellingTheCodeFormSignsOut)
{
    await(store.signOut());
    EXPECT_EQ(store.state(), AuthState::signedOut());
    EXPECT_EQ(store.factorId(), std::nullopt);
    EXPECT_EQ(secrets.token, std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Adopting a session

TEST_F(AuthStoreTest, AdoptedTokensReplaceTheSession)
{
    // Adoption writes the refresh token first and switches the session only if that worked, so a
    // refused write leaves a-1 in use. The caller learns of it from the returned error, whose 0
    // stands where an HTTP status would be; an empty result means success.
    startSignedIn();
    const QString adopted = accessToken("aal2", "a-9");
    // The current time is passed in because the reply gives its lifetime relative to now.
    const auto tokens = readTokenReply(tokenBody(adopted, "r-9"), clock.nowMs());
    ASSERT_TRUE(tokens);

    secrets.writeFailure = QStringLiteral("Schlüsselbund gesperrt");
    EXPECT_EQ(await(store.adopt(*tokens)), (AuthError{AuthErrorCode::Unknown, 0}));
    EXPECT_EQ(store.accessToken(), accessToken("aal2", "a-1")) << "the old session stands";

    secrets.writeFailure = std::nullopt;
    EXPECT_EQ(await(store.adopt(*tokens)), std::nullopt);
    EXPECT_EQ(store.accessToken(), adopted);
    EXPECT_EQ(secrets.token, QStringLiteral("r-9"));
    EXPECT_EQ(store.state().status, AuthStatus::SignedIn);
}

// ---------------------------------------------------------------------------------------
// Sign-out and stop

TEST(AuthStoreSignOut, DropsEverythingAndTellsTheServiceWhateverItAnswers)
{
    // Success, a server error and no connection must all end the same way: the local sign-out does
    // not depend on the service.
    const CannedReply replies[] = {CannedReply::text(204, {}), CannedReply::json(500, QJsonObject{}),
                                   CannedReply::networkError()};
    for (const CannedReply& reply : replies) {
        SCOPED_TRACE(reply.status);
        Scenario s;
        s.startSignedIn();
        s.transport.on("POST", "/auth/v1/logout", reply);
        await(s.store.signOut());

        EXPECT_EQ(s.store.state(), AuthState::signedOut());
        EXPECT_EQ(s.store.accessToken(), std::nullopt);
        EXPECT_EQ(s.store.userId(), std::nullopt);
        EXPECT_EQ(s.secrets.token, std::nullopt);
        EXPECT_EQ(s.scheduler.pendingCount(), 0u);

        const auto logouts = s.sent("/auth/v1/logout");
        ASSERT_EQ(logouts.size(), 1);
        EXPECT_EQ(logouts.first().url.query(), "scope=local");
        // The logout request needs the access token that the sign-out drops, so the token has to
        // be taken before the session is cleared.
        EXPECT_EQ(logouts.first().header("authorization"), "Bearer " + accessToken("aal2", "a-1").toUtf8());
        EXPECT_EQ(logouts.first().header("apikey"), "pk_test");
        EXPECT_EQ(bodyOf(logouts.first()), QJsonObject());

        // 120 minutes is well past the 59 at which the refresh was due, so a surviving timer would
        // have sent a request.
        s.scheduler.advance(120 * kMinute);
        EXPECT_TRUE(s.refreshes().isEmpty()) << "the refresh timer went with the session";
    }
}

// The order matters to listeners that act at once. The clear must have been requested before the
// status is published, so the check is made inside the callback; after the await it would pass in
// either order.
TEST_F(AuthStoreTest, WhoeverHearsOfTheSignOutFindsTheStoredTokenBeingCleared)
{
    startSignedIn();
    bool clearingWhenTold = false;
    const std::function<void()> unwatch = store.subscribe([&](const AuthState& s) {
        if (s.status == AuthStatus::SignedOut)
            clearingWhenTold = secrets.calls.contains(QStringLiteral("authTokenClear"));
    });
    await(store.signOut());
    // The listener refers to a local variable and the store outlives this test body, so it is
    // removed before that variable goes out of scope.
    unwatch();
    EXPECT_TRUE(clearingWhenTold);
}

// Cancelling the timer is not enough once the refresh has been sent. The reply arrives after 20
// ms, during the 60 ms wait, and must neither bring the session back nor write r-2 nor set a new
// timer.
TEST_F(AuthStoreTest, ARefreshAnsweringAfterSignOutIsIgnored)
{
    startSignedIn();
    replyTokens(tokenBody(accessToken("aal2", "a-2"), "r-2"), 20);
    scheduler.advance(59 * kMinute);
    ASSERT_EQ(refreshes().size(), 1);
    await(store.signOut());
    wait(60);
    EXPECT_EQ(store.state(), AuthState::signedOut());
    EXPECT_EQ(store.accessToken(), std::nullopt);
    EXPECT_EQ(secrets.token, std::nullopt);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Stopping is checked for both ways in which the store is woken: the timer of a signed-in session,
// and the callback link while a browser sign-in is waiting.
TEST_F(AuthStoreTest, StopEndsListeningAndTheRefreshTimer)
{
    startSignedIn();
    stop();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(120 * kMinute);
    EXPECT_TRUE(transport.requests().isEmpty());

    Scenario waiting;
    waiting.start();
    waiting.store.signIn(QStringLiteral("en"));
    waiting.stop();
    waiting.links.callback(kCallback);
    EXPECT_TRUE(waiting.transport.requests().isEmpty());
}

// The store is held by pointer so that it can be destroyed while its world lives on. Draining the
// events gets the request sent, and the 20 ms reply then arrives with no store to receive it. If
// the continuation still ran, it would replace r-0 with r-1.
TEST(AuthStoreLifetime, AStoreGoneWhileARefreshIsUnderWayIsLeftAlone)
{
    AuthWorld w;
    auto store = std::make_unique<AuthStore>(w.api, w.secrets, w.links, w.clock, w.scheduler, w.options());
    w.secrets.token = QStringLiteral("r-0");
    w.replyTokens(tokenBody(accessToken("aal2", "a-1"), "r-1"), 20);
    const std::function<void()> stop = store->start();
    drainEvents();
    ASSERT_EQ(w.sent("/auth/v1/token").size(), 1);

    store.reset();
    await(delay(60));
    EXPECT_EQ(w.secrets.token, QStringLiteral("r-0")) << "nothing of the store runs on";
    // The stop function outlives its store here, so calling it must not touch the destroyed
    // object.
    stop();
}

// ---------------------------------------------------------------------------------------
// The calls themselves

TEST(AuthApiCalls, AFactorIdStaysInsideItsPathSegment)
{
    // The API is called directly, without a store. The handler tells the two requests apart by the
    // end of their encoded URL and answers the challenge with an id, so that the verify request is
    // sent as well.
    AuthWorld w;
    w.transport.setHandler([](const sync::HttpRequest& r) -> std::optional<CannedReply> {
        if (r.url.toEncoded().endsWith("/challenge"))
            return CannedReply::json(200, QJsonObject{{"id", "ch-1"}});
        return CannedReply::json(422, QJsonObject{{"error_code", "mfa_verification_failed"}});
    });
    // Unescaped, the slashes would add path segments, the question mark would begin a query and
    // the hash would cut off the rest as a fragment. Each has to become %2F, %3F or %23. The dots
    // may stay, since "..%2F.." is no parent segment.
    const auto result = await(w.api.verifyFactor("a-1", "../../admin/users?x=1#", "123456"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (AuthError{AuthErrorCode::InvalidCode, 422}));
    ASSERT_EQ(w.transport.requests().size(), 2);
    // The encoded form is compared because a decoded URL could show %2F as a plain slash and hide
    // the difference.
    EXPECT_EQ(w.transport.requests()[0].url.toEncoded(),
              "http://backend.test/auth/v1/factors/..%2F..%2Fadmin%2Fusers%3Fx%3D1%23/challenge");
    EXPECT_EQ(w.transport.requests()[1].url.toEncoded(),
              "http://backend.test/auth/v1/factors/..%2F..%2Fadmin%2Fusers%3Fx%3D1%23/verify");
}
