/*
 * Carries an invitation link through to its acceptance and words the outcome. A valid token is
 * parked in m_pending; tryAccept() runs after each such link, each data change and each finished
 * acceptance, and starts a call only when none is running and the snapshot is Ready. The result
 * goes out as a Message through the show hook, and an accepted project is then opened through the
 * open hook.
 */
#include "features/sharing/Invitations.h"

#include "features/sharing/SharingRules.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"

namespace kelu::sharing
{

using namespace Qt::StringLiterals;

QString textOf(const std::optional<Message>& message, i18n::Language language)
{
    if (!message)
        return {};
    return i18n::translate(i18n::TextTables::builtIn(), language, message->key, message->values);
}

Message acceptMessage(const sync::AcceptResult& result, const sync::Snapshot& snapshot)
{
    if (!result.ok())
        return {acceptErrorKey(result.error), {}, true};
    QString name;
    // The first hit wins: the client is looked up only if the project gave no name. When the
    // snapshot knows neither, the name stays empty.
    const auto named = [&name](const auto& rows, const std::optional<QString>& id) {
        if (!id || !name.isEmpty())
            return;
        for (const auto& row : rows)
            if (row.id == *id) {
                name = row.name;
                return;
            }
    };
    named(snapshot.projects, result.projectId);
    named(snapshot.clients, result.clientId);
    return {u"notifications.accepted"_s, {{u"name"_s, name}}, false};
}

InviteLinks::InviteLinks(sync::SharingService& sharing, Hooks hooks) : m_sharing(sharing), m_hooks(std::move(hooks))
{
}

void InviteLinks::linkOpened(const QString& url)
{
    const std::optional<QString> token = inviteTokenFromLink(url);
    if (!token) {
        m_hooks.show({u"notifications.acceptError.invalid"_s, {}, true});
        return;
    }
    m_pending = token;
    tryAccept();
}

void InviteLinks::dataChanged(const sync::SnapshotPtr& snapshot)
{
    m_snapshot = snapshot;
    tryAccept();
}

void InviteLinks::tryAccept()
{
    if (!m_pending || m_accepting || !m_snapshot || m_snapshot->status != sync::SnapshotStatus::Ready)
        return;
    // The token leaves m_pending before the call, so further data changes cannot accept it twice.
    const QString token = *std::exchange(m_pending, std::nullopt);
    accept(token);
}

QCoro::Task<> InviteLinks::accept(QString token)
{
    // The coroutine may resume after this object is destroyed; its own share of the flag stays
    // readable then.
    const std::shared_ptr<bool> alive = m_alive;
    m_accepting = true;
    QCoro::Task<sync::AcceptResult> call = m_sharing.acceptInvite(sync::AcceptKey{token, std::nullopt});
    const sync::AcceptResult result = co_await std::move(call);
    if (!*alive)
        co_return;
    m_accepting = false;
    m_hooks.show(acceptMessage(result, *m_snapshot));
    if (result.ok() && result.projectId)
        m_hooks.open(*result.projectId);
    // A link that came while this one was accepted.
    tryAccept();
}

} // namespace kelu::sharing
