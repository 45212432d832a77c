// The gateway as other clients of the hosted service see it: the service's own JavaScript
// client (tests/backend/compat, pinned, on Node.js with `ws`) reads with the filters our
// client uses, calls apply_mutations, meets an error, and hears the change over realtime, in
// both realtime frame encodings. Keeps the stand-in honest to what those clients expect.
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include "core/Clock.h"
#include "sync/actions/Catalogue.h"
#include "sync/domain/Ids.h"
#include "sync/engine/SyncSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

const QString kCompatDir = QStringLiteral(KELU_SDK_COMPAT_DIR);

class SdkCompat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.ok()) << backend.error().toStdString();
        ASSERT_TRUE(QFile::exists(kCompatDir + u"/node_modules/@supabase/supabase-js/package.json"_s))
            << "the pinned client is not installed: run scripts/bootstrap";
    }

    // Runs the script with a batch that creates one task of `user`; answers what it saw.
    QJsonObject drive(const QString& user, const QString& vsn, QString* taskId)
    {
        core::SystemClock clock;
        sync::SyncSession session(sync::SyncSession::Options{
            user, u"sdk0"_s, &clock, &sync::standardCatalogue(), sync::makeIdSource(clock), {}, {}});
        const sync::Mutation created =
            session.dispatch(u"task.create", QJsonObject{{u"title"_s, u"Vom fremden Client"_s}});
        *taskId = created.entityIds.first();
        QJsonArray batch;
        for (const sync::Mutation& m : session.pending())
            batch.append(m.toJsonObject());
        QFile file(folder.filePath(u"batch-%1.json"_s.arg(vsn.isEmpty() ? u"default"_s : vsn)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(batch).toJson(QJsonDocument::Compact));
        file.close();

        QProcess node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KELU_URL"_s, backend.baseUrl());
        env.insert(u"KELU_KEY"_s, backend.publishableKey());
        env.insert(u"KELU_TOKEN"_s, QString::fromLatin1(backend.accessTokenFor(user, u"sdk@example.com"_s)));
        env.insert(u"KELU_BATCH"_s, file.fileName());
        env.insert(u"KELU_TASK_ID"_s, *taskId);
        env.insert(u"KELU_VSN"_s, vsn);
        node.setProcessEnvironment(env);
        node.setWorkingDirectory(kCompatDir);
        node.start(u"node"_s, {u"sdk_compat.mjs"_s});
        // The gateway runs in this process: the loop must turn while the script talks to it.
        EXPECT_TRUE(spinUntil([&] { return node.state() == QProcess::NotRunning; }, 60000))
            << "the script did not finish";
        const QByteArray out = node.readAllStandardOutput();
        const QJsonObject seen = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
        EXPECT_FALSE(seen.isEmpty()) << out.toStdString() << node.readAllStandardError().toStdString();
        return seen;
    }

    BackendFixture backend;
    QTemporaryDir folder;
};

TEST_F(SdkCompat, RestRpcErrorsAndRealtimeInBothFrameEncodings)
{
    // Empty: the client's own default, which is the "2.0.0" array encoding.
    for (const QString& vsn : {u"1.0.0"_s, QString()}) {
        SCOPED_TRACE(vsn.isEmpty() ? "default vsn" : vsn.toStdString());
        const QString user =
            backend.createUser(u"sdk-%1@example.com"_s.arg(vsn.isEmpty() ? u"default"_s : vsn));
        QString taskId;
        const QJsonObject seen = drive(user, vsn, &taskId);
        const auto show = [&] { return QJsonDocument(seen).toJson(QJsonDocument::Compact).toStdString(); };
        ASSERT_FALSE(seen.contains(u"failure"_s)) << show();
        EXPECT_EQ(seen[u"vsn"].toString(), vsn.isEmpty() ? u"2.0.0"_s : vsn) << show();

        EXPECT_EQ(seen[u"subscribe"][u"status"].toString(), u"SUBSCRIBED"_s) << show();
        EXPECT_TRUE(seen[u"rpc"][u"error"].isNull()) << show();
        EXPECT_EQ(seen[u"rpc"][u"statuses"].toArray(), QJsonArray{u"applied"_s}) << show();
        EXPECT_EQ(seen[u"change"][u"eventType"].toString(), u"INSERT"_s) << show();
        EXPECT_EQ(seen[u"change"][u"table"].toString(), u"tasks"_s) << show();

        EXPECT_TRUE(seen[u"select"][u"error"].isNull()) << show();
        EXPECT_EQ(seen[u"select"][u"ids"].toArray(), QJsonArray{taskId}) << show();
        EXPECT_TRUE(seen[u"filtered"][u"error"].isNull()) << show();
        EXPECT_EQ(seen[u"filtered"][u"title"].toString(), u"Vom fremden Client"_s) << show();

        EXPECT_FALSE(seen[u"missingTable"][u"error"].isNull()) << show();
        EXPECT_EQ(seen[u"missingTable"][u"status"].toInt(), 404) << show();
        EXPECT_TRUE(seen[u"missingTable"][u"data"].isNull()) << show();
    }
}

} // namespace
} // namespace kelu::test
