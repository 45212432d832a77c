/*
 * Holds the current share link of one project and the actions on it. show picks the project and
 * starts a load; create and revoke go through change, which runs the action online and then
 * reloads, so the link on display comes from a read and not from the action's answer. Both
 * coroutines check m_alive after their wait, and load also compares its generation, so that
 * answers overtaken by a newer load are dropped.
 */
#include "features/sharing/StatusPageSection.h"

#include "core/Clock.h"
#include "features/sharing/SharingRules.h"
#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"
#include "sync/engine/DataService.h"

namespace kelu::sharing
{

using namespace Qt::StringLiterals;

StatusPageSection::StatusPageSection(sync::SharingService& sharing, sync::DataService& data,
                                     const core::Clock& clock, Hooks hooks, QObject* parent)
    : QObject(parent), m_sharing(sharing), m_data(data), m_clock(clock), m_hooks(std::move(hooks))
{
}

StatusPageSection::~StatusPageSection()
{
    *m_alive = false;
}

void StatusPageSection::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
}

QString StatusPageSection::address() const
{
    if (!m_link)
        return {};
    return statusPageAddress(m_hooks.webUrl, m_language == i18n::Language::English, m_link->token);
}

QString StatusPageSection::untilText() const
{
    if (!m_link)
        return {};
    return i18n::translate(i18n::TextTables::builtIn(), m_language, u"sharing.status.until"_s,
                           {{u"date"_s, i18n::formatInstantDate(m_language, m_link->expiresAt, m_zone)}});
}

QString StatusPageSection::messageText() const
{
    return textOf(m_message, m_language);
}

void StatusPageSection::showMessage(Message message)
{
    m_message = std::move(message);
    emit changed();
}

void StatusPageSection::closeMessage()
{
    if (!m_message)
        return;
    m_message.reset();
    emit changed();
}

void StatusPageSection::setSnapshot(const sync::SnapshotPtr& snapshot)
{
    const bool offline = !snapshot->online;
    const QString zone = snapshot->profile ? snapshot->profile->timezone : QString();
    // Snapshots that change neither the connection state nor the time zone are not announced. The
    // zone matters because the end date is formatted in it.
    if (offline == m_offline && zone == m_zone)
        return;
    m_offline = offline;
    m_zone = zone;
    emit changed();
}

void StatusPageSection::show(const QString& projectId)
{
    m_projectId = projectId;
    // The old link goes before the load starts, so the previous project's address is not shown
    // under the new one.
    m_link.reset();
    m_message.reset();
    emit changed();
    reload();
}

void StatusPageSection::reload()
{
    // Each load gets its own number: if load 2 starts while load 1 is waiting, m_generation is 2
    // and the answer to load 1 is discarded.
    if (!m_projectId.isEmpty())
        load(++m_generation);
}

QCoro::Task<> StatusPageSection::load(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<QList<sync::ShareLink>>> read = m_sharing.shareLinks(m_projectId);
    const std::optional<QList<sync::ShareLink>> links = co_await std::move(read);
    if (!*alive || generation != m_generation)
        co_return;
    // A failed read keeps what was shown.
    if (links)
        m_link = sync::currentShareLink(*links, m_clock.nowMs());
    emit changed();
}

// Marks the section busy until the answer arrives, which makes create and revoke return early in
// the meantime. The success key is used only when the action went through.
QCoro::Task<> StatusPageSection::change(QString action, QJsonObject payload, QString successKey)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    emit changed();
    QCoro::Task<sync::OnlineResult> run = m_data.runOnline(action, payload);
    const sync::OnlineResult result = co_await std::move(run);
    if (!*alive)
        co_return;
    m_busy = false;
    if (!result.ok()) {
        // A failure also counts as offline when the latest snapshot says so, whatever reason the
        // result gives.
        const bool offline = result.reason == sync::OnlineResult::Reason::Offline || m_offline;
        showMessage({offline ? u"sharing.offline"_s : u"sharing.status.error"_s, {}, true});
        co_return;
    }
    showMessage({successKey, {}, false});
    reload();
}

void StatusPageSection::create()
{
    // A project that already shows a link gets no second one from here; it has to be revoked
    // first.
    if (m_projectId.isEmpty() || m_offline || m_busy || m_link)
        return;
    change(u"share.create"_s, {{u"project_id"_s, m_projectId}}, u"sharing.toast.shared"_s);
}

void StatusPageSection::revoke()
{
    if (!m_link || m_offline || m_busy)
        return;
    change(u"share.revoke"_s, {{u"id"_s, m_link->id}}, u"sharing.toast.revoked"_s);
}

void StatusPageSection::copyAddress()
{
    if (!m_link)
        return;
    // A missing copy hook is reported as an error, just like a refused copy.
    const bool copied = m_hooks.copy && m_hooks.copy(address());
    showMessage({copied ? u"sharing.status.copied"_s : u"sharing.status.error"_s, {}, !copied});
}

void StatusPageSection::openAddress()
{
    // Success shows no message, and without an open hook nothing happens at all.
    if (m_link && m_hooks.open && !m_hooks.open(address()))
        showMessage({u"sharing.status.error"_s, {}, true});
}

} // namespace kelu::sharing
