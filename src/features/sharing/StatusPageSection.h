#pragma once

// The status page of a project, for its owner and editors: the current link (the newest
// active one) at its public address, to copy, open or revoke, with its end date; or, without
// one, the button that makes one. Loaded when shown and after each change made here; offline,
// making and revoking are disabled.

#include "features/sharing/Invitations.h"
#include "i18n/Language.h"

#include <QObject>

#include <functional>

namespace kelu::core
{
class Clock;
}
namespace kelu::sync
{
class DataService;
}

namespace kelu::sharing
{

class StatusPageSection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString untilText READ untilText NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(bool messageAlert READ messageAlert NOTIFY changed)

public:
    struct Hooks {
        QString webUrl;                                     // the web site's base address
        std::function<bool(const QString&)> copy;           // to the clipboard; false when refused
        std::function<bool(const QString&)> open;           // in the browser
    };
    StatusPageSection(sync::SharingService& sharing, sync::DataService& data, const core::Clock& clock, Hooks hooks,
                      QObject* parent = nullptr);
    ~StatusPageSection() override;

    QString language() const { return i18n::languageCode(m_language); }
    void setLanguage(const QString& code);
    bool hasLink() const { return m_link.has_value(); }
    QString address() const;
    QString untilText() const;
    bool offline() const { return m_offline; }
    bool busy() const { return m_busy; }
    QString messageText() const;
    bool messageAlert() const { return m_message && m_message->alert; }

    Q_INVOKABLE void show(const QString& projectId);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void create();
    Q_INVOKABLE void revoke();
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void openAddress();
    Q_INVOKABLE void closeMessage();

    void setSnapshot(const sync::SnapshotPtr& snapshot);

signals:
    void changed();

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<> change(QString action, QJsonObject payload, QString successKey);
    void showMessage(Message message);

    sync::SharingService& m_sharing;
    sync::DataService& m_data;
    const core::Clock& m_clock;
    Hooks m_hooks;
    i18n::Language m_language = i18n::Language::German;
    QString m_projectId;
    quint64 m_generation = 0;
    std::optional<sync::ShareLink> m_link;
    QString m_zone;
    bool m_offline = false;
    bool m_busy = false;
    std::optional<Message> m_message;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelu::sharing
