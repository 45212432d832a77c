#pragma once

#include "bridge/Bridge.h"

#include <QObject>

namespace kelu::bridge
{

// The bridge of a page running without the desktop shell (development, demonstrations,
// tests): every operation answers a sensible default so the panel works on its own;
// nothing is persisted, the refresh token lives in this object only.
class StandaloneBridge final : public Bridge
{
public:
    explicit StandaloneBridge(QString exportFolder = {});

    bool hasShell() const override { return false; }
    QCoro::Task<BridgeResult<QJsonValue>> invoke(QString command, QJsonObject args = {}) override;
    Subscription listen(const QString& event, QObject* context,
                        std::function<void(const QJsonValue&)> handler) override;
    void broadcast(const QString&, const QJsonValue&) override {}

    const QString& exportFolder() const { return m_exportFolder; }

private:
    BridgeResult<QJsonValue> answer(const QString& command, const QJsonObject& args);
    BridgeResult<QJsonValue> writeExport(const QJsonObject& args);

    std::optional<QString> m_refreshToken;
    QString m_exportFolder;
};

} // namespace kelu::bridge
