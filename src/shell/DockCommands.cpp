#include "shell/DockCommands.h"

#include "shell/DockDrag.h"
#include "shell/DockPanelController.h"
#include "shell/Timing.h"
#include "store/CommandTable.h"

#include <QMutexLocker>
#include <cmath>

namespace kelu::shell
{

namespace
{

using store::Args;
using store::CommandResult;

// A click on a view's button within this long after the panel was hidden by losing focus
// belongs to that same gesture: it keeps the panel closed.
constexpr qint64 kJustHiddenMs = 300;

// The page's clock reading as whole milliseconds; what a page cannot mean (not finite,
// beyond the 64-bit range) becomes 0.
qint64 toMillis(double ms)
{
    if (!std::isfinite(ms) || std::abs(ms) >= 9.2e18)
        return 0;
    return std::llround(ms);
}

} // namespace

const QStringList& panelViews()
{
    static const QStringList views{QStringLiteral("home"), QStringLiteral("projects"),
                                   QStringLiteral("tasks"), QStringLiteral("calendar"),
                                   QStringLiteral("game")};
    return views;
}

void registerDockCommands(store::CommandTable& table, DockPanelController& controller, DockDrag& drag,
                          DockState& dock, PanelState& panel, const Timing& timing)
{
    // Each dock change is stored and written first; a placement that fails afterwards
    // does not undo it, and the command still answers the dock mode.
    const auto placedMode = [&controller] {
        controller.placeDock();
        return CommandResult::success(toJson(controller.currentDockMode()));
    };
    const auto setPeek = [&dock](bool peek) {
        QMutexLocker lock(&dock.peekLock);
        dock.peek = peek;
    };
    const auto panelVisible = [&panel] {
        QMutexLocker lock(&panel.lock);
        return panel.visible;
    };

    table.addSync(QStringLiteral("dock_mode_get"), [&controller](const Args&) {
        return CommandResult::success(toJson(controller.currentDockMode()));
    });

    table.addSync(QStringLiteral("dock_set_side"), [&controller, placedMode, panelVisible](const Args& args) {
        const QString text = args.string(QStringLiteral("side"));
        const auto side = dockSideFromString(text);
        if (!side)
            return CommandResult::failure(
                QStringLiteral("unbekannte Seite „%1“: erlaubt sind left und right").arg(text));
        // The panel would otherwise sit on the wrong side of the dock.
        if (panelVisible())
            controller.hidePanel();
        controller.changeDockStore([&](DockStore& store) { store.side = *side; });
        return placedMode();
    });

    table.addSync(QStringLiteral("dock_set_collapsed"), [&controller, placedMode, setPeek](const Args& args) {
        const bool collapsed = args.boolean(QStringLiteral("collapsed"));
        setPeek(false);
        controller.changeDockStore([&](DockStore& store) { store.collapsed = collapsed; });
        return placedMode();
    });

    table.addSync(QStringLiteral("dock_set_auto_hide"), [&controller, placedMode](const Args& args) {
        const bool enabled = args.boolean(QStringLiteral("enabled"));
        controller.changeDockStore([&](DockStore& store) {
            store.autoHide = enabled;
            // Auto-hide already brings the tab; a collapsed flag left behind would keep the
            // dock a tab when the pointer comes to peek.
            if (enabled)
                store.collapsed = false;
        });
        return placedMode();
    });

    table.addSync(QStringLiteral("dock_peek"), [placedMode, setPeek](const Args& args) {
        setPeek(args.boolean(QStringLiteral("peek")));
        return placedMode();
    });

    const auto done = [](std::optional<QString> error) {
        return error ? CommandResult::failure(*error) : CommandResult::success();
    };
    table.addSync(QStringLiteral("dock_drag_start"),
                  [&drag, done](const Args&) { return done(drag.start()); });
    table.addSync(QStringLiteral("dock_drag_to"), [&drag, done](const Args& args) {
        return done(drag.moveBy(args.number(QStringLiteral("delta"))));
    });
    table.addSync(QStringLiteral("dock_drag_end"), [&drag, done](const Args&) { return done(drag.end()); });

    table.addSync(QStringLiteral("panel_toggle"), [&controller, &panel, &timing](const Args& args) {
        const QString view = args.nullableString(QStringLiteral("view")).value_or(QString());
        const qint64 requestedAt = toMillis(args.number(QStringLiteral("requestedAt")));
        if (!panelViews().contains(view))
            return CommandResult::failure(QStringLiteral("unbekannte Ansicht: ") + view);

        bool closes = false;
        {
            QMutexLocker lock(&panel.lock);
            // Taken out whatever happens: only the click right after the automatic hide
            // belongs to it.
            const std::optional<QDateTime> lastHidden = std::exchange(panel.lastHidden, std::nullopt);
            const bool justHidden = lastHidden && lastHidden->msecsTo(timing.now()) < kJustHiddenMs;
            closes = panel.view == view && (panel.visible || justHidden);
        }
        if (closes) {
            controller.hidePanel();
        } else if (const auto error =
                       controller.showPanel(view, requestedAt, PanelIntent::None, PanelSource::Click)) {
            return CommandResult::failure(*error);
        }
        return CommandResult::success(controller.panelStatus());
    });

    table.addSync(QStringLiteral("panel_hide"), [&controller](const Args&) {
        controller.hidePanel();
        return CommandResult::success();
    });

    table.addSync(QStringLiteral("panel_set_focus_mode"), [&controller](const Args& args) {
        return CommandResult::success(controller.setFocusMode(args.boolean(QStringLiteral("enabled"))));
    });
}

} // namespace kelu::shell
