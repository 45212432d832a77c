/*
 * Serves two functions, one that creates an invitation and mails its token, and one that redeems
 * an invitation by token or by id. Both check the JSON strictly, then run a single SQL function as
 * the caller through PgPool::runAs(), and map the error code in its JSON answer to an HTTP status.
 * The plain token goes into the mail and the database gets only its SHA-256 hash, so both paths
 * must hash it in the same way.
 */
#include "functions/InviteFunctions.h"

#include "auth/Crypto.h"
#include "auth/EmailAddress.h"
#include "auth/SessionCaller.h"
#include "auth/SqlValues.h"
#include "functions/InviteMail.h"
#include "functions/MailDelivery.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <optional>

namespace kelu::backend
{

Q_LOGGING_CATEGORY(lcInvite, "kelu.backend.functions.invite")

namespace
{

const QString kProjectId = QStringLiteral("project_id");
const QString kClientId = QStringLiteral("client_id");
const QString kInviteId = QStringLiteral("invite_id");
const QString kToken = QStringLiteral("token");

bool isUuidText(const QJsonValue& value)
{
    return value.isString() && isUuid(value.toString());
}

bool isInviteToken(const QJsonValue& value)
{
    return value.isString() && crypto::isHexToken(value.toString());
}

// Refuses unknown keys, so a misspelt field is reported as an invalid request instead of being
// ignored.
bool onlyKeys(const QJsonObject& body, std::initializer_list<QString> allowed)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            return false;
    }
    return true;
}

FunctionReply invalidRequest()
{
    return FunctionReply::error(400, QStringLiteral("invalid_request"));
}

// Maps the codes the SQL functions answer with, such as "expired" to 410; a code missing from the
// table becomes 500, so a new one needs an entry here.
int statusOf(const QString& code)
{
    static const QHash<QString, int> statuses{
        {QStringLiteral("invalid_request"), 400}, {QStringLiteral("forbidden"), 403},
        {QStringLiteral("already_member"), 409},  {QStringLiteral("rate_limited"), 429},
        {QStringLiteral("invalid"), 404},         {QStringLiteral("used"), 409},
        {QStringLiteral("expired"), 410},
    };
    return statuses.value(code, 500);
}

// The state and message go to the log only; the client sees a plain "server_error", with 503 for a
// lost connection and 500 otherwise.
FunctionReply databaseFailure(const PgError& error)
{
    qCWarning(lcInvite).noquote() << "database error" << error.sqlState() << error.message();
    return FunctionReply::error(error.connectionLost() ? 503 : 500, QStringLiteral("server_error"));
}

// What the database answered, or what became of the mail.
struct InviteOutcome {
    QJsonObject answer;
    // Keeps this default when the database refuses and no mail is attempted, so answer has to be
    // checked for an error before delivery is looked at.
    MailDelivery delivery = MailDelivery::Sent;
};

} // namespace

InviteFunctions::InviteFunctions(GatewayContext& context) : m_context(context) {}

// The handlers capture this, so the object must outlive the router's use of them.
void InviteFunctions::addTo(FunctionRouter& router)
{
    router.add(QStringLiteral("project-invite"), [this](FunctionCall call) { return invite(std::move(call)); });
    router.add(QStringLiteral("invite-accept"), [this](FunctionCall call) { return accept(std::move(call)); });
}

QCoro::Task<FunctionReply> InviteFunctions::invite(FunctionCall call)
{
    // Refers into the coroutine's own parameter, so it stays valid across the await; later only
    // call.caller is moved out.
    const QJsonObject& body = call.body;
    // The comparison is true when both ids are present and when neither is, so exactly one target
    // gets through.
    if (!onlyKeys(body, {kProjectId, kClientId, QStringLiteral("email"), QStringLiteral("role"),
                         QStringLiteral("locale")}) ||
        body.contains(kProjectId) == body.contains(kClientId))
        co_return invalidRequest();
    const bool forProject = body.contains(kProjectId);
    const QJsonValue target = body.value(forProject ? kProjectId : kClientId);
    // A missing or non-string value turns into an empty string, which the checks on role and
    // locale below reject.
    const QString role = body.value(QStringLiteral("role")).toString();
    const QString locale = body.value(QStringLiteral("locale")).toString();
    const std::optional<QString> email = body.value(QStringLiteral("email")).isString()
                                             ? normalizedEmail(body.value(QStringLiteral("email")).toString())
                                             : std::nullopt;
    if (!isUuidText(target) || !email || (role != u"editor" && role != u"viewer") ||
        (locale != u"de" && locale != u"en"))
        co_return invalidRequest();

    // Copied because the lambda below uses it on a worker thread. Checking the mail settings first
    // avoids creating an invitation that could not be sent.
    const GatewayConfig config = m_context.config;
    if (!mailConfigured(config))
        co_return FunctionReply::error(503, QStringLiteral("mail_not_configured"));

    // 32 random bytes become 64 hex characters.
    const QString token = QString::fromLatin1(crypto::randomBytes(32).toHex());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_context.nowMs(), Qt::UTC);
    try {
        auto run = m_context.db.runAs(
            std::move(call.caller),
            [config, token, now, forProject, targetId = target.toString(), email = *email, role,
             locale](PgConnection& connection) {
                InviteOutcome outcome;
                // The invitation stays only once its mail is out: a failed send rolls back to here.
                connection.exec("savepoint invite");
                // One of the first two parameters is SQL NULL, which tells the function whether
                // the target is a project or a client.
                const PgResult result = connection.exec(
                    "select private.invite_create($1::uuid, $2::uuid, $3, $4, $5, $6::int)::text",
                    {forProject ? sql::text(targetId) : PgParam(), forProject ? PgParam() : sql::text(targetId),
                     sql::text(email), sql::text(role), crypto::sha256Hex(token.toLatin1()),
                     sql::number(config.inviteDailyLimit)});
                outcome.answer = QJsonDocument::fromJson(result.value(0, 0)).object();
                // Returning instead of throwing lets runAs() commit, so whatever the SQL function
                // wrote while refusing is kept.
                if (outcome.answer.contains(QStringLiteral("error")))
                    return outcome;
                const Invitation invitation{locale, email, outcome.answer.value(QStringLiteral("name")).toString(),
                                            outcome.answer.value(QStringLiteral("by_name")).toString(), token};
                // The transaction stays open, and the connection and its worker stay occupied,
                // until delivery has ended.
                outcome.delivery = deliverMail(config, inviteMail(config.publicUrl, invitation, now));
                // Undoes the invitation but leaves the transaction usable, so it still commits
                // normally and the delivery result reaches the coroutine. Throwing a PgError here
                // would lose the distinction between the mail failures.
                if (outcome.delivery != MailDelivery::Sent)
                    connection.exec("rollback to savepoint invite");
                return outcome;
            });
        const InviteOutcome outcome = co_await std::move(run);
        if (outcome.answer.contains(QStringLiteral("error"))) {
            const QString code = outcome.answer.value(QStringLiteral("error")).toString();
            co_return FunctionReply::error(statusOf(code), code);
        }
        if (outcome.delivery == MailDelivery::NotConfigured)
            co_return FunctionReply::error(503, QStringLiteral("mail_not_configured"));
        if (outcome.delivery == MailDelivery::Failed)
            co_return FunctionReply::error(502, QStringLiteral("mail_failed"));
        // The token is left out of the reply, so the inviter learns only the id.
        co_return FunctionReply::ok(QJsonObject{{kInviteId, outcome.answer.value(kInviteId)}});
    } catch (const PgError& error) {
        co_return databaseFailure(error);
    }
}

QCoro::Task<FunctionReply> InviteFunctions::accept(FunctionCall call)
{
    const QJsonObject& body = call.body;
    // As in invite(), equal presence means both or neither, and exactly one way of naming the
    // invitation is accepted.
    if (!onlyKeys(body, {kToken, kInviteId}) || body.contains(kToken) == body.contains(kInviteId))
        co_return invalidRequest();
    const bool byToken = body.contains(kToken);
    if (byToken ? !isInviteToken(body.value(kToken)) : !isUuidText(body.value(kInviteId)))
        co_return invalidRequest();
    // Hashes the hex text itself, not the bytes it stands for, exactly as invite() does; otherwise
    // the two hashes would never match.
    const PgParam tokenHash = byToken ? PgParam(crypto::sha256Hex(body.value(kToken).toString().toLatin1()))
                                      : PgParam();
    const PgParam inviteId = byToken ? PgParam() : sql::text(body.value(kInviteId).toString());
    try {
        auto run = m_context.db.runAs(std::move(call.caller), [tokenHash, inviteId](PgConnection& connection) {
            const PgResult result =
                connection.exec("select private.invite_accept($1, $2::uuid)::text", {tokenHash, inviteId});
            return QJsonDocument::fromJson(result.value(0, 0)).object();
        });
        const QJsonObject answer = co_await std::move(run);
        if (answer.contains(QStringLiteral("error"))) {
            const QString code = answer.value(QStringLiteral("error")).toString();
            co_return FunctionReply::error(statusOf(code), code);
        }
        // A key that the answer lacks is dropped from the reply, because QJsonObject does not
        // store undefined values.
        co_return FunctionReply::ok(QJsonObject{{kProjectId, answer.value(kProjectId)},
                                                {kClientId, answer.value(kClientId)}});
    } catch (const PgError& error) {
        co_return databaseFailure(error);
    }
}

} // namespace kelu::backend
