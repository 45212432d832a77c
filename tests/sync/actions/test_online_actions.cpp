/*
 * Checks how online actions turn a payload into a planned backend change. One table holds the
 * operation expected for a call, the call that undoes it and the ids it touches; a single loop
 * passes the payload to build() and compares the resulting mutation part by part. The loop first
 * fixes the id generator, since an insert whose payload has no id takes one from it. The test
 * stores no rows itself, so the inverses it expects are made from payload fields or that generated
 * id.
 */
#include "ActionsTestSupport.h"

namespace kelu::test
{
namespace
{

using sync::ActionCall;
using sync::OpKind;

class OnlineActions : public ActionsTest
{
};

TEST_F(OnlineActions, PlanTheRowsTheBackendChanges)
{
    const QString project = rowId(1);
    const QString client = rowId(2);
    const QString person = rowId(3);
    const QString id = rowId(4);
    // An empty list of entries passes when the mode is separate, and the object is expected back
    // unchanged under tasks_config.
    const QJsonObject config{{u"mode"_s, u"separate"_s}, {u"lists"_s, QJsonArray{}}};
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        QString table;
        QString opId;
        OpKind kind;
        QJsonObject values;
        std::optional<ActionCall> inverse;
        QStringList entityIds;
    };
    // Membership operations are keyed by the project or client, with the person in the values, so
    // a delete still needs its user_id there. A role change can be undone when the payload brings
    // previous_role: going from editor to viewer gives an inverse that sets editor and names
    // viewer as the previous role. Without that field there is no inverse.
    const Case cases[] = {
        {"invite to a client",
         u"member.invite"_s,
         {{u"client_id"_s, client}, {u"email"_s, u"Ada@Example.org"_s}, {u"role"_s, u"viewer"_s}},
         u"project_invites"_s,
         nthId(1),
         OpKind::Insert,
         {{u"client_id"_s, client}, {u"email"_s, u"ada@example.org"_s}, {u"role"_s, u"viewer"_s}},
         ActionCall{u"invite.cancel"_s, {{u"id"_s, nthId(1)}}},
         {nthId(1), client}},
        {"role with the previous one",
         u"member.set_role"_s,
         {{u"project_id"_s, project},
          {u"user_id"_s, person},
          {u"role"_s, u"viewer"_s},
          {u"previous_role"_s, u"editor"_s}},
         u"project_members"_s,
         project,
         OpKind::Update,
         {{u"user_id"_s, person}, {u"role"_s, u"viewer"_s}},
         ActionCall{u"member.set_role"_s,
                    {{u"project_id"_s, project},
                     {u"user_id"_s, person},
                     {u"role"_s, u"editor"_s},
                     {u"previous_role"_s, u"viewer"_s}}},
         {project, person}},
        {"role on a client, no previous",
         u"member.set_role"_s,
         {{u"client_id"_s, client}, {u"user_id"_s, person}, {u"role"_s, u"editor"_s}},
         u"client_members"_s,
         client,
         OpKind::Update,
         {{u"user_id"_s, person}, {u"role"_s, u"editor"_s}},
         std::nullopt,
         {client, person}},
        {"remove a member",
         u"member.remove"_s,
         {{u"client_id"_s, client}, {u"user_id"_s, person}},
         u"client_members"_s,
         client,
         OpKind::Delete,
         {{u"user_id"_s, person}},
         std::nullopt,
         {client, person}},
        {"share a project",
         u"share.create"_s,
         {{u"id"_s, id}, {u"project_id"_s, project}},
         u"share_links"_s,
         id,
         OpKind::Insert,
         {{u"entity_type"_s, u"project_status"_s}, {u"entity_id"_s, project}, {u"created_by"_s, kUser}},
         ActionCall{u"share.revoke"_s, {{u"id"_s, id}}},
         {id, project}},
        {"revoke",
         u"share.revoke"_s,
         {{u"id"_s, id}},
         u"share_links"_s,
         id,
         OpKind::Update,
         {{u"revoked_at"_s, kNowIso}},
         std::nullopt,
         {id}},
        {"read",
         u"notification.read"_s,
         {{u"id"_s, id}},
         u"notifications"_s,
         id,
         OpKind::Update,
         {{u"read_at"_s, kNowIso}},
         std::nullopt,
         {id}},
        {"cancel",
         u"invite.cancel"_s,
         {{u"id"_s, id}},
         u"project_invites"_s,
         id,
         OpKind::Delete,
         {},
         std::nullopt,
         {id}},
        {"disconnect",
         u"google.disconnect"_s,
         {{u"id"_s, id}},
         u"integrations"_s,
         id,
         OpKind::Delete,
         {},
         std::nullopt,
         {id}},
        {"configure",
         u"google.configure_tasks"_s,
         {{u"id"_s, id}, {u"config"_s, config}},
         u"integrations"_s,
         id,
         OpKind::Update,
         {{u"tasks_config"_s, config}},
         std::nullopt,
         {id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A constant generator gives every case the same id, so the expected nthId(1) doesn't
        // depend on how many ids earlier cases drew.
        ids = [] { return nthId(1); };
        EXPECT_TRUE(fullCatalogue().require(c.action).online);
        const sync::Mutation m = build(c.action, c.payload);
        // The checks below read ops[0]. ASSERT leaves the test here when the plan holds no
        // operation or several, which also skips the cases after this one.
        ASSERT_EQ(m.ops.size(), 1);
        EXPECT_EQ(m.ops[0].table, c.table);
        EXPECT_EQ(m.ops[0].id, c.opId);
        EXPECT_EQ(m.ops[0].kind, c.kind);
        EXPECT_EQ(m.ops[0].values, c.values);
        EXPECT_EQ(m.inverse, c.inverse);
        EXPECT_EQ(m.entityIds, c.entityIds);
    }
}

} // namespace
} // namespace kelu::test
