#pragma once

// The process's services as the page side's tests (and the soak's simulated computers) need
// them. Each fake answers from what the test holds, records the calls made to it in order,
// can be told to refuse, and sends its events the way the process does: later, queued, in
// the order they were sent (services::sendEvent).

#include "services/DockPanel.h"
#include "services/Events.h"
#include "services/Hotkeys.h"
#include "services/Links.h"
#include "services/LocalPersistence.h"
#include "services/Secrets.h"
#include "services/ShellControl.h"

#include "support/TestSupport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace kelu::test
{

// The error text of every refused fake call.
inline const QString kRefused = QStringLiteral("kaputt");

// The dock and the panel. The calls change `mode` and `status` as the process would and
// answer them; the tab follows as the process draws it.
class FakeDockPanel final : public services::DockPanel
{
public:
    services::DockMode mode;
    services::PanelStatus status;
    bool peeking = false;
    // Calls by name ("dockSetSide", "panelToggle") that fail with kRefused; they are still
    // recorded and change nothing.
    QSet<QString> refusing;
    // Every call with its arguments: "dockModeGet", "dockSetSide left", "dockDragTo -24",
    // "panelToggle tasks", "panelSetFocusMode true" …
    QStringList calls;
    // The requestedAt of each panelToggle, in order.
    QList<double> requestedAts;

    services::Result<services::DockMode> dockModeGet() override
    {
        if (!take(QStringLiteral("dockModeGet")))
            return services::Result<services::DockMode>::failure(kRefused);
        return mode;
    }
    services::Result<services::DockMode> dockSetCollapsed(bool collapsed) override
    {
        return changeMode(QStringLiteral("dockSetCollapsed"), flag(collapsed), [&] {
            peeking = false;
            mode.collapsed = collapsed;
        });
    }
    services::Result<services::DockMode> dockSetAutoHide(bool enabled) override
    {
        return changeMode(QStringLiteral("dockSetAutoHide"), flag(enabled), [&] { mode.autoHide = enabled; });
    }
    services::Result<services::DockMode> dockSetSide(services::DockSide side) override
    {
        return changeMode(QStringLiteral("dockSetSide"), services::toString(side), [&] { mode.side = side; });
    }
    services::Result<services::DockMode> dockPeek(bool peek) override
    {
        return changeMode(QStringLiteral("dockPeek"), flag(peek), [&] { peeking = peek; });
    }

    services::Result<> dockDragStart() override { return done(QStringLiteral("dockDragStart")); }
    services::Result<> dockDragTo(double delta) override
    {
        return done(QStringLiteral("dockDragTo ") + QString::number(delta));
    }
    services::Result<> dockDragEnd() override { return done(QStringLiteral("dockDragEnd")); }

    services::Result<services::PanelStatus> panelToggle(const std::optional<QString>& view,
                                                        double requestedAt) override
    {
        if (!take((QStringLiteral("panelToggle ") + view.value_or(QString())).trimmed()))
            return services::Result<services::PanelStatus>::failure(kRefused);
        requestedAts.append(requestedAt);
        status.visible = !(status.visible && status.view == view);
        if (view)
            status.view = view;
        return status;
    }
    services::Result<> panelHide() override
    {
        const services::Result<> hidden = done(QStringLiteral("panelHide"));
        if (hidden.ok())
            status.visible = false;
        return hidden;
    }
    services::Result<services::PanelStatus> panelSetFocusMode(bool enabled) override
    {
        if (!take(QStringLiteral("panelSetFocusMode ") + flag(enabled)))
            return services::Result<services::PanelStatus>::failure(kRefused);
        status.focusMode = enabled;
        return status;
    }

    // The process's events, each arriving later.
    void sendShow(const services::PanelShow& show)
    {
        services::sendEvent(this, "panel:show", [this, show] { emit panelShown(show); });
    }
    void sendStatus(const services::PanelStatus& s)
    {
        services::sendEvent(this, "panel:status", [this, s] { emit panelStatusChanged(s); });
    }
    void sendMode(const services::DockMode& m)
    {
        services::sendEvent(this, "dock:mode", [this, m] { emit dockModeChanged(m); });
    }
    void sendSettingsRequested()
    {
        services::sendEvent(this, "panel:settings", [this] { emit settingsRequested(); });
    }

private:
    static QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

    // Records the call; answers whether it goes through.
    bool take(const QString& call)
    {
        calls.append(call);
        return !refusing.contains(call.section(QLatin1Char(' '), 0, 0));
    }
    services::Result<> done(const QString& call)
    {
        if (!take(call))
            return services::Result<>::failure(kRefused);
        return services::Done{};
    }
    template <typename Change>
    services::Result<services::DockMode> changeMode(const QString& name, const QString& argument,
                                                    Change change)
    {
        if (!take(name + QLatin1Char(' ') + argument))
            return services::Result<services::DockMode>::failure(kRefused);
        change();
        mode.tab = (mode.collapsed || (mode.autoHide && !peeking)) && !status.visible;
        return mode;
    }
};

// The three global hotkeys: a change takes the combination unless the test scripted the
// answer (a problem with suggestions, say).
class FakeHotkeys final : public services::Hotkeys
{
public:
    services::HotkeyStatuses statuses{
        {services::HotkeyAction::Panel, QStringLiteral("Ctrl+Alt+Space"), std::nullopt, {}},
        {services::HotkeyAction::Capture, QStringLiteral("Ctrl+Alt+N"), std::nullopt, {}},
        {services::HotkeyAction::Command, QStringLiteral("Ctrl+Alt+K"), std::nullopt, {}}};
    // What the next hotkeysSet answers and keeps, instead of taking the combination.
    std::optional<services::HotkeyStatuses> nextAnswer;
    // Calls by name ("hotkeysSet") that fail with kRefused; still recorded.
    QSet<QString> refusing;
    // "hotkeysGet", "hotkeysSet capture Ctrl+Alt+J", "hotkeysPause true" …
    QStringList calls;

    services::Result<services::HotkeyStatuses> hotkeysGet() override
    {
        if (!take(QStringLiteral("hotkeysGet")))
            return services::Result<services::HotkeyStatuses>::failure(kRefused);
        return statuses;
    }
    services::Result<services::HotkeyStatuses> hotkeysSet(services::HotkeyAction action,
                                                          const QString& accelerator) override
    {
        if (!take(QStringLiteral("hotkeysSet %1 %2").arg(services::toString(action), accelerator)))
            return services::Result<services::HotkeyStatuses>::failure(kRefused);
        if (nextAnswer) {
            statuses = *std::exchange(nextAnswer, std::nullopt);
            return statuses;
        }
        for (services::HotkeyStatus& status : statuses)
            if (status.action == action)
                status = {action, accelerator, std::nullopt, {}};
        return statuses;
    }
    services::Result<> hotkeysPause(bool paused) override
    {
        if (!take(QStringLiteral("hotkeysPause ") +
                  (paused ? QStringLiteral("true") : QStringLiteral("false"))))
            return services::Result<>::failure(kRefused);
        return services::Done{};
    }

    void sendStatuses(const services::HotkeyStatuses& s)
    {
        services::sendEvent(this, "hotkeys:status", [this, s] { emit hotkeysStatusChanged(s); });
    }

private:
    bool take(const QString& call)
    {
        calls.append(call);
        return !refusing.contains(call.section(QLatin1Char(' '), 0, 0));
    }
};

// The tray's language and quitting.
class FakeShellControl final : public services::ShellControl
{
public:
    // Every language the tray was asked for, in order.
    QStringList trayLocales;
    int quits = 0;
    // Both calls fail with this text while it is set (after being recorded).
    std::optional<QString> failure;

    services::Result<> traySetLocale(const QString& locale) override
    {
        trayLocales.append(locale);
        return answer();
    }
    services::Result<> shellQuit() override
    {
        ++quits;
        return answer();
    }

private:
    services::Result<> answer() const { return services::doneOr(failure); }
};

// The refresh token in memory, refusing like a locked or read-only credential store when told
// to. Every call completes at once.
class FakeSecrets final : public services::Secrets
{
public:
    std::optional<QString> token;
    // Every call fails with this text until it is cleared.
    std::optional<QString> failure;
    // Only storing and clearing fail (reading works): a store that refuses changes.
    std::optional<QString> writeFailure;
    // "authTokenGet", "authTokenSet r-1", "authTokenClear".
    QStringList calls;

    QCoro::Task<services::Result<std::optional<QString>>> authTokenGet() override
    {
        calls.append(QStringLiteral("authTokenGet"));
        if (failure)
            co_return services::Result<std::optional<QString>>::failure(*failure);
        // A copy: QCoro moves from what it is handed.
        co_return services::Result<std::optional<QString>>(token);
    }
    QCoro::Task<services::Result<>> authTokenSet(QString newToken) override
    {
        calls.append(QStringLiteral("authTokenSet ") + newToken);
        if (newToken.isEmpty())
            co_return services::Result<>::failure(QStringLiteral("leeres Token"));
        if (const auto refused = writeRefusal())
            co_return services::Result<>::failure(*refused);
        token = newToken;
        co_return services::Done{};
    }
    QCoro::Task<services::Result<>> authTokenClear() override
    {
        calls.append(QStringLiteral("authTokenClear"));
        if (const auto refused = writeRefusal())
            co_return services::Result<>::failure(*refused);
        token.reset();
        co_return services::Done{};
    }

private:
    std::optional<QString> writeRefusal() const { return failure ? failure : writeFailure; }
};

// The system's link handler, which only records what it was asked to open, and the deep
// links coming back from the browser.
class FakeLinks final : public services::Links
{
public:
    // The addresses handed to the system, in order.
    QStringList opened;
    // Opening fails with this text while it is set (as without a handler).
    std::optional<QString> failure;

    services::Result<> openUrl(const QString& url) override
    {
        if (!services::isOpenableUrl(url))
            return services::Result<>::failure(QStringLiteral("Adresse nicht erlaubt"));
        if (failure)
            return services::Result<>::failure(*failure);
        opened.append(url);
        return services::Done{};
    }

    // A sign-in deep link arrives, delivered as the process delivers it; it has arrived when
    // this returns.
    void callback(const QString& url)
    {
        services::sendEvent(this, "auth:callback", [this, url] { emit authCallback(url); });
        drainEvents();
    }
    void invitation(const QString& url)
    {
        services::sendEvent(this, "invite:open", [this, url] { emit inviteOpened(url); });
        drainEvents();
    }
};

// The local database in memory, behaving as the process's does: rows per table in the order
// first stored, replaced in place by id; the outbox, the cursor and the owner. Answers every
// call at once.
class MemoryPersistence final : public services::LocalPersistence
{
public:
    // "load", "saveRows tasks", "deleteRows tasks", "saveOutbox", "setCursor 42",
    // "setCursor null", "reset u-1", "reset null".
    QStringList calls;
    // Every call fails with this text while it is set (a load answers nothing) and changes
    // nothing.
    std::optional<QString> failure;

    QCoro::Task<std::optional<services::LocalCache>> load() override
    {
        calls.append(QStringLiteral("load"));
        if (failure)
            co_return std::nullopt;
        co_return cache();
    }
    QCoro::Task<services::WriteError> saveRows(QString table, QJsonArray rows) override
    {
        calls.append(QStringLiteral("saveRows ") + table);
        if (failure)
            co_return services::WriteError(failure);
        Table& t = m_tables[table];
        for (const QJsonValue& row : std::as_const(rows)) {
            const QString key = keyOf(row.toObject().value(QLatin1String("id")));
            if (!t.rows.contains(key))
                t.order.append(key);
            t.rows.insert(key, row);
        }
        co_return std::nullopt;
    }
    QCoro::Task<services::WriteError> deleteRows(QString table, QStringList ids) override
    {
        calls.append(QStringLiteral("deleteRows ") + table);
        if (failure)
            co_return services::WriteError(failure);
        Table& t = m_tables[table];
        for (const QString& id : std::as_const(ids)) {
            const QString key = keyOf(id);
            if (t.rows.remove(key))
                t.order.removeOne(key);
        }
        co_return std::nullopt;
    }
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray mutations) override
    {
        calls.append(QStringLiteral("saveOutbox"));
        if (failure)
            co_return services::WriteError(failure);
        m_outbox = mutations;
        co_return std::nullopt;
    }
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64> cursor) override
    {
        calls.append(QStringLiteral("setCursor ") +
                     (cursor ? QString::number(*cursor) : QStringLiteral("null")));
        if (failure)
            co_return services::WriteError(failure);
        m_cursor = cursor;
        co_return std::nullopt;
    }
    QCoro::Task<services::WriteError> reset(std::optional<QString> userId) override
    {
        calls.append(QStringLiteral("reset ") + userId.value_or(QStringLiteral("null")));
        if (failure)
            co_return services::WriteError(failure);
        m_tables.clear();
        m_outbox = {};
        m_cursor.reset();
        m_userId = std::move(userId);
        co_return std::nullopt;
    }

    // What a load would answer now; tables without rows are left out.
    services::LocalCache cache() const
    {
        services::LocalCache out;
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
            if (it->order.isEmpty())
                continue;
            QJsonArray rows;
            for (const QString& key : it->order)
                rows.append(it->rows.value(key));
            out.rows.insert(it.key(), rows);
        }
        out.outbox = m_outbox;
        out.cursor = m_cursor;
        out.userId = m_userId;
        return out;
    }

private:
    struct Table {
        QList<QString> order; // keys in the order first stored
        QHash<QString, QJsonValue> rows;
    };
    // Rows are keyed by their id as JSON text, so that rows without a text id still have a
    // stable key.
    static QString keyOf(const QJsonValue& id)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
    }

    QMap<QString, Table> m_tables;
    QJsonArray m_outbox;
    std::optional<qint64> m_cursor;
    std::optional<QString> m_userId;
};

} // namespace kelu::test
