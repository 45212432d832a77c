#pragma once

// What the panel frame does, without its drawing: which view and intent it shows after each
// opening of the panel, the title and the body it picks, the header buttons, Escape and Ctrl+K, the
// in-panel navigation with its remembered detail target, the focus-mode flag and the dock
// side for styling, and the time from a show's request to its first drawn frame.

#include "core/Clock.h"
#include "services/DockPanel.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kelu::ui
{

class PanelFrameModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString intent READ intent NOTIFY changed)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool settingsOpen READ settingsOpen NOTIFY changed)
    Q_PROPERTY(bool paletteOpen READ paletteOpen NOTIFY changed)
    Q_PROPERTY(bool focusMode READ focusMode NOTIFY changed)
    Q_PROPERTY(QString side READ side NOTIFY changed)
    Q_PROPERTY(double firstFrameMs READ firstFrameMs NOTIFY firstFrameMsChanged)
    Q_PROPERTY(int shows READ shows NOTIFY shown)

public:
    // A detail target survives a show only this soon after the navigation that set it.
    static constexpr qint64 kTargetKeepMs = 2000;

    // What the frame needs to know of the rest of the panel.
    struct Inputs {
        bool signedIn = false;
        bool dataReady = false; // the data service's snapshot is ready
        bool onboardingRunning = false;
    };

    // Both must outlive the model. An in-panel navigation is stamped with the time `clock`
    // tells.
    PanelFrameModel(services::DockPanel& dockPanel, const core::Clock& clock, QObject* parent = nullptr);

    // Reads the dock side and follows the panel's shows, its status and the dock mode.
    // `onShow` is called with each show before the view changes (the data service's
    // staleness check).
    void start(std::function<void(const services::PanelShow&)> onShow = {});
    void setInputs(Inputs inputs);

    QString view() const { return m_view; }
    // "capture", "command" or empty.
    QString intent() const { return services::toString(m_intent); }
    // The text key of the title.
    QString titleKey() const;
    // What the body shows: settings, onboarding, capture, capture-loading, one of the views,
    // placeholder, or sign-in.
    QString body() const;
    bool settingsOpen() const { return m_settingsOpen; }
    bool paletteOpen() const { return m_paletteOpen; }
    bool focusMode() const { return m_focusMode; }
    QString side() const { return services::toString(m_side); }
    // Milliseconds from the last show's request to its first drawn frame (0 before any).
    double firstFrameMs() const { return m_firstFrameMs; }
    int shows() const { return m_shows; }
    // The detail target an in-panel navigation left for the view, if it is still valid.
    std::optional<QJsonValue> detailTarget() const
    {
        return m_target ? std::optional(m_target->value) : std::nullopt;
    }

    // The views the body can show once they are built; others show the placeholder.
    void setBuiltViews(QStringList views);

    Q_INVOKABLE void toggleFocusMode();
    Q_INVOKABLE void toggleSettings();
    Q_INVOKABLE void close();
    // Escape anywhere in the page; answers whether it was handled here.
    Q_INVOKABLE bool escapePressed();
    // Ctrl+K: opens the palette without AI mode when it is not open.
    Q_INVOKABLE void paletteShortcut();
    Q_INVOKABLE void closePalette();
    // A view asks to go to another view, with something in it to open.
    Q_INVOKABLE void navigate(const QString& view, const QJsonValue& target = {});
    // A frame of the panel window was drawn.
    Q_INVOKABLE void frameDrawn();

signals:
    void changed();
    void shown(const QString& view, const QString& source);
    void firstFrameMsChanged();

private:
    struct Target {
        QString view;
        QJsonValue value;
        qint64 atMs = 0;
    };
    void show(const services::PanelShow& show);
    void applySide(const services::DockMode& mode);

    services::DockPanel& m_dockPanel;
    const core::Clock& m_clock;
    std::function<void(const services::PanelShow&)> m_onShow;
    Inputs m_inputs;
    QStringList m_builtViews;
    QString m_view = QStringLiteral("home");
    services::PanelIntent m_intent = services::PanelIntent::None;
    bool m_settingsOpen = false;
    bool m_paletteOpen = false;
    bool m_focusMode = false;
    services::DockSide m_side = services::DockSide::Right;
    std::optional<qint64> m_pendingRequestedAt;
    double m_firstFrameMs = 0;
    int m_shows = 0;
    std::optional<Target> m_target;
};

} // namespace kelu::ui
