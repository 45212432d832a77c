#pragma once

// Accepting invitations: from the deep link `kelu-widget://invite?token=…` (a pending token
// waits in memory across sign-in until the data is ready), and the texts both ways of
// accepting show.

#include "sync/engine/Sharing.h"
#include "i18n/Language.h"
#include "sync/engine/Snapshot.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::sharing
{

// A line for the user: a text key with its values, shown as an alert or as a status.
struct Message {
    QString key;
    QVariantMap values;
    bool alert = false;
    bool operator==(const Message&) const = default;
};

// The message's text in `language`; empty without a message.
QString textOf(const std::optional<Message>& message, i18n::Language language);

// What an acceptance tells the user: the error text, or "you're now in" with the name of the
// project (else the client) as the snapshot knows it.
Message acceptMessage(const sync::AcceptResult& result, const sync::Snapshot& snapshot);

class InviteLinks
{
public:
    struct Hooks {
        std::function<void(Message)> show;                  // the panel's message line
        std::function<void(const QString& projectId)> open; // the projects view, this project open
    };
    InviteLinks(sync::SharingService& sharing, Hooks hooks);
    ~InviteLinks() { *m_alive = false; }
    InviteLinks(const InviteLinks&) = delete;
    InviteLinks& operator=(const InviteLinks&) = delete;

    // An invitation link arrived. A malformed one shows the "invalid" alert and calls
    // nothing; a valid one replaces any token still waiting and is accepted once possible.
    void linkOpened(const QString& url);
    // The data changed: a waiting token is accepted when a user is signed in and the data is
    // ready.
    void dataChanged(const sync::SnapshotPtr& snapshot);

    bool hasPendingToken() const { return m_pending.has_value(); }

private:
    void tryAccept();
    QCoro::Task<> accept(QString token);

    sync::SharingService& m_sharing;
    Hooks m_hooks;
    sync::SnapshotPtr m_snapshot;
    std::optional<QString> m_pending;
    bool m_accepting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelu::sharing
