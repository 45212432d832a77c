#pragma once

// Shared set-up of the auth service's tests: a gateway over a fresh database with a clock the
// test moves, and the client's side of a sign-in (PKCE pair, reading the mailed code).
#include "auth/Base64Url.h"
#include "auth/Crypto.h"
#include "auth/Mailer.h"
#include "auth/Pkce.h"
#include "support/BackendFixture.h"
#include "support/BrowserSignIn.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelu::test
{

struct PkcePair {
    QString verifier;
    QString challenge;

    static PkcePair fresh()
    {
        const QString verifier =
            QString::fromLatin1(backend::base64UrlEncode(backend::crypto::randomBytes(32)));
        return {verifier, QString::fromLatin1(backend::pkce::challengeFor(verifier))};
    }
};

class AuthTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
        // Whole seconds, in the middle of a TOTP step, so that moving by steps stays clear of
        // the step edges.
        now = (QDateTime::currentMSecsSinceEpoch() / 30000) * 30000 + 15000;
        fixture.gateway().context().nowMs = [this] { return now; };
    }

    void advanceSeconds(qint64 seconds) { now += seconds * 1000; }

    HttpReply postJson(const QString& path, const QJsonObject& body, const QByteArray& bearer = {})
    {
        return fixture.post(path, QJsonDocument(body).toJson(QJsonDocument::Compact), bearer);
    }

    HttpReply requestCode(const QString& email, const QString& challenge)
    {
        return postJson("/auth/v1/otp",
                        {{"email", email}, {"code_challenge", challenge}, {"code_challenge_method", "s256"}});
    }

    HttpReply verifyCode(const QString& email, const QString& code)
    {
        return postJson("/auth/v1/verify", {{"type", "email"}, {"email", email}, {"token", code}});
    }

    HttpReply exchange(const QString& authCode, const QString& verifier)
    {
        return postJson("/auth/v1/token?grant_type=pkce",
                        {{"auth_code", authCode}, {"code_verifier", verifier}});
    }

    HttpReply refresh(const QString& refreshToken)
    {
        return postJson("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refreshToken}});
    }

    QList<backend::MailMessage> mails() const { return backend::Mailer(fixture.mailDir()).messages(); }

    // The code of the newest mail to the address, or an empty text.
    QString mailedCode(const QString& email) const { return newestMailedCode(fixture.mailDir(), email); }

    // A complete passwordless sign-in over the API; answers the token reply.
    QJsonObject signIn(const QString& email)
    {
        const PkcePair pkce = PkcePair::fresh();
        EXPECT_EQ(requestCode(email, pkce.challenge).status, 200);
        const HttpReply verified = verifyCode(email, mailedCode(email));
        EXPECT_EQ(verified.status, 200) << verified.body.constData();
        const HttpReply tokens = exchange(verified.json()["auth_code"].toString(), pkce.verifier);
        EXPECT_EQ(tokens.status, 200) << tokens.body.constData();
        // The next mail to this address would otherwise wait for the per-minute limit.
        advanceSeconds(61);
        return tokens.json().object();
    }

    // The claims of an access token, checked with the gateway's secret at the test's time.
    std::optional<QJsonObject> claimsOf(const QJsonObject& tokenReply)
    {
        return fixture.gateway().context().jwt.verify(tokenReply["access_token"].toString().toLatin1(),
                                                      now / 1000);
    }

    static QByteArray bearerOf(const QJsonObject& tokenReply)
    {
        return tokenReply["access_token"].toString().toLatin1();
    }

    static QString errorCodeOf(const HttpReply& reply) { return reply.json()["error_code"].toString(); }

    BackendFixture fixture;
    qint64 now = 0;
};

} // namespace kelu::test
