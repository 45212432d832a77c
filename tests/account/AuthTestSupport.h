#pragma once

// A sign-in world for the account tests: the auth service answers from canned replies, time
// and timers move only when a test moves them, the refresh token lives in an in-memory
// credential store that can be told to refuse, and the browser is a list of the addresses it
// was asked to open.

#include "account/AuthApi.h"
#include "account/AuthStore.h"
#include "core/Scheduler.h"
#include "sync/wire/BackendFake.h"

#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <array>
#include <cstdint>
#include <cstring>

namespace kelu::account
{
// Readable failures for the store's values.
inline void PrintTo(AuthErrorCode code, std::ostream* os)
{
    *os << authErrorCodeName(code).toStdString();
}
inline void PrintTo(const AuthState& s, std::ostream* os)
{
    *os << authStatusName(s.status).toStdString();
    if (s.error)
        *os << " error=" << authErrorCodeName(*s.error).toStdString();
    if (!s.loginUrl.isEmpty())
        *os << " loginUrl=" << s.loginUrl.toStdString();
    if (s.email)
        *os << " email=" << s.email->toStdString();
}
} // namespace kelu::account

namespace kelu::test
{

// Monday, 6 May 2024, 08:00 UTC.
inline constexpr qint64 kStartMs = 1714982400000;
inline const QString kUserId = QStringLiteral("0b6f3c1e-8d2a-4f5b-9c7e-1a2b3c4d5e6f");
inline const QString kFactorId = QStringLiteral("5c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f");

// The 32 random bytes of RFC 7636's S256 example and the verifier and challenge they give.
inline constexpr std::array<std::uint8_t, 32> kRfcBytes = {
    116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
    22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
inline const QString kRfcVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
inline const QString kRfcChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

inline sync::RandomBytes rfcRandom()
{
    return [](std::span<std::uint8_t> out) {
        ASSERT_EQ(out.size(), kRfcBytes.size());
        std::memcpy(out.data(), kRfcBytes.data(), out.size());
    };
}

// An unsigned JWT whose payload holds these claims (the client never checks signatures).
inline QString jwt(const QJsonObject& claims)
{
    const auto part = [](const QJsonObject& o) {
        return QJsonDocument(o)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part(claims) + ".c2ln");
}

// An access token at this assurance level; `tag` keeps tokens of one test apart.
inline QString accessToken(const QString& aal, const QString& tag)
{
    return jwt({{"sub", kUserId}, {"aal", aal}, {"session_id", tag}});
}

// A token reply as the auth service sends it.
inline QJsonObject tokenBody(const QString& access, const QString& refresh, qint64 expiresIn = 3600,
                             std::optional<qint64> expiresAt = std::nullopt,
                             QJsonValue email = QStringLiteral("ada@example.org"))
{
    QJsonObject body{{"access_token", access},
                     {"token_type", "bearer"},
                     {"refresh_token", refresh},
                     {"expires_in", expiresIn},
                     {"user", QJsonObject{{"id", kUserId}, {"email", email}}}};
    if (expiresAt)
        body.insert("expires_at", *expiresAt);
    return body;
}

inline QJsonObject factorJson(const QString& id, const QString& type, const QString& status)
{
    return {{"id", id}, {"factor_type", type}, {"status", status}, {"friendly_name", "Kelu Task"}};
}

inline QJsonObject bodyOf(const sync::HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The auth service's side, the clock, the timers and the process's services around one store.
class AuthWorld
{
public:
    AuthWorld()
    {
        // A sign-out's answer is never read; the service answers it like this.
        transport.on("POST", "/auth/v1/logout", sync::CannedReply::text(204, {}));
    }

    account::AuthStoreOptions options()
    {
        account::AuthStoreOptions o;
        o.webUrl = QStringLiteral("https://sign.example/");
        o.random = rfcRandom();
        o.reportClaim = [this](const account::GameClaim& claim) { claims.append(claim); };
        return o;
    }

    // Requests to this path (and, when given, with this grant type), in the order sent.
    QList<sync::HttpRequest> sent(const QString& path, const QString& grant = {}) const
    {
        QList<sync::HttpRequest> out;
        for (const sync::HttpRequest& r : transport.requests()) {
            if (r.path() != path)
                continue;
            if (!grant.isEmpty() && QUrlQuery(r.url).queryItemValue("grant_type") != grant)
                continue;
            out.append(r);
        }
        return out;
    }

    void replyTokens(const QJsonObject& body, int delayMs = 0)
    {
        sync::CannedReply reply = sync::CannedReply::json(200, body);
        reply.delayMs = delayMs;
        transport.enqueue("POST", "/auth/v1/token", reply);
    }
    void replyTokens(sync::CannedReply reply)
    {
        transport.enqueue("POST", "/auth/v1/token", std::move(reply));
    }
    void replyFactors(const QJsonArray& factors)
    {
        transport.enqueue("GET", "/auth/v1/user",
                          sync::CannedReply::json(200, QJsonObject{{"id", kUserId}, {"factors", factors}}));
    }
    void replyFactors(sync::CannedReply reply)
    {
        transport.enqueue("GET", "/auth/v1/user", std::move(reply));
    }

    core::ManualClock clock{kStartMs};
    core::ManualScheduler scheduler{clock};
    sync::FakeTransport transport;
    sync::BackendClient client{transport,
                               {QStringLiteral("http://backend.test"), QStringLiteral("pk_test"), 1000}};
    account::AuthApi api{client, transport, clock};
    FakeSecrets secrets;
    FakeLinks links;
    FakeShellControl shell;
    QList<account::GameClaim> claims;
};

} // namespace kelu::test
