// The program's sign-in state machine against the real gateway and PostgreSQL: a sign-in
// through the web site the program opens, the session coming back at the next start, and
// what a refused, a rate-limited and an ended session do to the store and the stored token.
#include "account/AuthTestSupport.h"
#include "support/BackendFixture.h"
#include "support/BrowserSignIn.h"
#include "support/TestSupport.h"

#include "account/AuthApi.h"
#include "account/AuthStore.h"
#include "auth/Crypto.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "sync/wire/Backend.h"
#include "sync/wire/BackendTransport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace kelu::test
{
namespace
{

using account::AuthState;
using account::AuthStatus;

// Passes every request on to the real network, except that once told to, it answers the next
// session refresh with `429`, as a rate-limiting auth service would; the gateway itself never
// limits refreshes. Counts the refreshes it was handed, refused or passed on.
class RateLimitingTransport final : public sync::Transport
{
public:
    explicit RateLimitingTransport(sync::Transport& next) : m_next(next) {}

    void limitNextRefresh() { m_limitNext = true; }
    int refreshes() const { return m_refreshes; }

    QCoro::Task<sync::HttpReply> send(sync::HttpRequest request) override
    {
        const bool refresh = request.path() == QLatin1String("/auth/v1/token") &&
                             QUrlQuery(request.url).queryItemValue(QStringLiteral("grant_type")) ==
                                 QLatin1String("refresh_token");
        if (refresh) {
            ++m_refreshes;
            if (std::exchange(m_limitNext, false))
                co_return sync::HttpReply{429,
                                          R"({"code":429,"error_code":"over_request_rate_limit",)"
                                          R"("msg":"Request rate limit reached"})",
                                          {}};
        }
        QCoro::Task<sync::HttpReply> passed = m_next.send(std::move(request));
        co_return co_await std::move(passed);
    }

private:
    sync::Transport& m_next;
    bool m_limitNext = false;
    int m_refreshes = 0;
};

// One installation of the program: its clock, its timers (moved by hand only), its way to the
// gateway and the process's services, whose credential store keeps the refresh token across
// starts.
struct Installation {
    explicit Installation(const BackendFixture& backend)
        : client(transport, {backend.baseUrl(), backend.publishableKey(), 10000}),
          api(client, transport, clock)
    {
    }

    core::SystemClock clock;
    core::ManualClock timerClock{QDateTime::currentMSecsSinceEpoch()};
    core::ManualScheduler scheduler{timerClock};
    sync::NetworkTransport network;
    RateLimitingTransport transport{network};
    sync::BackendClient client;
    account::AuthApi api;
    FakeSecrets secrets;
    FakeLinks links;
};

class AuthE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        device = std::make_unique<Installation>(backend);
    }

    void TearDown() override { quit(); }

    // A start of the program: a new store over the same credential store, started. The one
    // before it, if any, has quit.
    void launch()
    {
        quit();
        account::AuthStoreOptions options;
        options.webUrl = backend.baseUrl();
        store = std::make_unique<account::AuthStore>(device->api, device->secrets, device->links,
                                                     device->clock, device->scheduler, options);
        stopStore = store->start();
    }

    void quit()
    {
        if (stopStore)
            std::exchange(stopStore, nullptr)();
        store.reset();
        drainEvents();
    }

    // Waits while the store is in `status` (a step of the store under way), then answers
    // where it went.
    AuthState leaving(AuthStatus status)
    {
        EXPECT_TRUE(spinUntil([&] { return store->state().status != status; }, 30000))
            << "still " << account::authStatusName(status).toStdString();
        return store->state();
    }

    // The person signs in at the site the store opened, and the browser hands the callback to
    // the program as a second start of it would.
    void signInThroughSite(const QString& email, const QString& language)
    {
        device->links.opened.clear();
        store->signIn(language);
        ASSERT_EQ(device->links.opened.size(), 1);
        const BrowserOutcome browsed = browser.signIn(device->links.opened.first(), email);
        ASSERT_TRUE(browsed.ok()) << browsed.failure.toStdString();
        device->links.callback(browsed.callback);
        ASSERT_EQ(leaving(AuthStatus::Waiting), AuthState::signedIn(email));
    }

    QString userIdOf(const QString& email) const
    {
        return backend.sql(QStringLiteral("select id from auth.users where email = '%1'").arg(email));
    }

    // Whether the service would still refresh with this token, without using it up.
    bool isLiveToken(const QString& refreshToken) const
    {
        return backend.sql(
                   QStringLiteral("select count(*) from auth.refresh_tokens rt "
                                  "join auth.sessions s on s.id = rt.session_id "
                                  "where rt.token_hash = '%1' and rt.used_at is null "
                                  "and rt.revoked_at is null and s.revoked_at is null")
                       .arg(QString::fromLatin1(kelu::backend::crypto::sha256Hex(refreshToken.toUtf8())))) ==
               QLatin1String("1");
    }

    HttpReply refreshAtService(const QString& refreshToken)
    {
        return backend.post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                            QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson());
    }

    BackendFixture backend;
    BrowserSignIn browser{backend};
    std::unique_ptr<Installation> device;
    std::unique_ptr<account::AuthStore> store;
    std::function<void()> stopStore;
};

TEST_F(AuthE2e, SigningInAtTheSiteSignsTheStoreInAsThatUser)
{
    launch();
    ASSERT_EQ(leaving(AuthStatus::Loading), AuthState::signedOut());

    ASSERT_NO_FATAL_FAILURE(signInThroughSite("ann@example.com", "en"));
    EXPECT_TRUE(device->links.opened.first().startsWith(backend.baseUrl() + "/en/login?challenge="));
    const QString ann = userIdOf("ann@example.com");
    ASSERT_FALSE(ann.isEmpty());
    EXPECT_EQ(store->userId(), ann);
    ASSERT_TRUE(device->secrets.token);
    EXPECT_TRUE(isLiveToken(*device->secrets.token));
    // The data layer sends this token; the gateway must take it as the user's.
    const std::optional<QString> access = store->accessToken();
    ASSERT_TRUE(access);
    const HttpReply user = backend.get("/auth/v1/user", access->toLatin1());
    EXPECT_EQ(user.status, 200);
    EXPECT_EQ(user.json()["id"].toString(), ann);
}

TEST_F(AuthE2e, EachStartRestoresTheSessionFromTheStoredToken)
{
    launch();
    ASSERT_EQ(leaving(AuthStatus::Loading), AuthState::signedOut());
    ASSERT_NO_FATAL_FAILURE(signInThroughSite("ben@example.com", "de"));
    const QString ben = userIdOf("ben@example.com");

    // Each start uses up the stored token; the second start only works if the first kept
    // the one the service handed out in exchange.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const std::optional<QString> before = device->secrets.token;
        ASSERT_TRUE(before);
        launch();
        EXPECT_EQ(leaving(AuthStatus::Loading), AuthState::signedIn(QStringLiteral("ben@example.com")));
        EXPECT_EQ(store->userId(), ben);
        ASSERT_TRUE(device->secrets.token);
        EXPECT_NE(*device->secrets.token, *before);
        EXPECT_TRUE(isLiveToken(*device->secrets.token));
    }
}

TEST_F(AuthE2e, ARefreshTheServiceRefusesSignsOutAndForgetsTheToken)
{
    struct Case {
        const char* what;
        const char* email;
        // Ends the session behind the store's back, given the stored token.
        std::function<void(const QString&)> end;
        // Whether the store meets the refusal at the next start (else at its own refresh).
        bool atStart;
    };
    const Case cases[] = {
        {"the stored token was used elsewhere", "cora@example.com",
         [this](const QString& token) { ASSERT_EQ(refreshAtService(token).status, 200); }, true},
        {"signed out everywhere", "dan@example.com",
         [this](const QString&) {
             const HttpReply out = backend.post("/auth/v1/logout?scope=global", "{}",
                                                store->accessToken().value_or(QString()).toLatin1());
             ASSERT_EQ(out.status, 204);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch();
        ASSERT_EQ(leaving(AuthStatus::Loading), AuthState::signedOut());
        ASSERT_NO_FATAL_FAILURE(signInThroughSite(c.email, "de"));
        ASSERT_TRUE(device->secrets.token);
        ASSERT_NO_FATAL_FAILURE(c.end(*device->secrets.token));

        AuthState after;
        if (c.atStart) {
            launch();
            after = leaving(AuthStatus::Loading);
        } else {
            // The refresh timer set for shortly before the access token runs out.
            ASSERT_EQ(device->scheduler.pendingCount(), 1u);
            device->scheduler.advance(*device->scheduler.nextDueMs() - device->timerClock.nowMs());
            after = leaving(AuthStatus::SignedIn);
        }
        EXPECT_EQ(after, AuthState::signedOut());
        EXPECT_FALSE(store->accessToken());
        EXPECT_FALSE(device->secrets.token);
    }
}

TEST_F(AuthE2e, ARateLimitedRefreshAtStartIsTriedAgainThirtySecondsLater)
{
    launch();
    ASSERT_EQ(leaving(AuthStatus::Loading), AuthState::signedOut());
    ASSERT_NO_FATAL_FAILURE(signInThroughSite("eva@example.com", "de"));
    const std::optional<QString> stored = device->secrets.token;
    ASSERT_TRUE(stored);

    device->transport.limitNextRefresh();
    launch();
    EXPECT_EQ(leaving(AuthStatus::Loading), AuthState::offline());
    EXPECT_EQ(device->secrets.token, stored) << "a busy service is no reason to forget the session";
    EXPECT_EQ(device->transport.refreshes(), 1);

    device->scheduler.advance(account::kRetryMs - 1);
    drainEvents();
    EXPECT_EQ(store->state(), AuthState::offline());
    EXPECT_EQ(device->transport.refreshes(), 1) << "tried again too early";

    device->scheduler.advance(1);
    EXPECT_EQ(leaving(AuthStatus::Offline), AuthState::signedIn(QStringLiteral("eva@example.com")));
    EXPECT_EQ(device->transport.refreshes(), 2);
    EXPECT_EQ(store->userId(), userIdOf("eva@example.com"));
    ASSERT_TRUE(device->secrets.token);
    EXPECT_TRUE(isLiveToken(*device->secrets.token));
}

TEST_F(AuthE2e, SigningOutEndsTheSessionAtTheService)
{
    launch();
    ASSERT_EQ(leaving(AuthStatus::Loading), AuthState::signedOut());
    ASSERT_NO_FATAL_FAILURE(signInThroughSite("finn@example.com", "de"));
    const std::optional<QString> stored = device->secrets.token;
    ASSERT_TRUE(stored);

    QCoro::Task<> out = store->signOut();
    await(std::move(out));
    EXPECT_EQ(store->state(), AuthState::signedOut());
    EXPECT_FALSE(device->secrets.token);

    // Someone who copied the token before the sign-out gets nothing for it.
    const HttpReply refreshed = refreshAtService(*stored);
    EXPECT_EQ(refreshed.status, 400) << refreshed.body.constData();
    EXPECT_FALSE(isLiveToken(*stored));
}

} // namespace
} // namespace kelu::test
