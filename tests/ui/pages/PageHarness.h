#pragma once

// The program's pages in an offscreen window, over models a test owns: the tasks view over an
// in-memory data service (no backend, nothing persisted), the frame and the settings over
// the fake process services, time moved by hand. Items are found by their objectName, and
// driven the way a person does: clicks at their centre, typed keys.

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "features/sharing/NotificationsSection.h"
#include "features/tasks/QuickCaptureModel.h"
#include "features/tasks/TaskDetailModel.h"
#include "features/tasks/TasksViewActions.h"
#include "features/tasks/TasksViewInputs.h"
#include "features/tasks/TasksViewModel.h"
#include "features/time/RunningTimeBar.h"
#include "features/time/TaskTimeSection.h"
#include "i18n/qml/I18n.h"
#include "qmlsupport/EngineInstance.h"
#include "services/PageEvents.h"
#include "settings/DockSettings.h"
#include "settings/HotkeyRecorder.h"
#include "support/FakeServices.h"
#include "support/TestSupport.h"
#include "sync/engine/DataService.h"
#include "sync/engine/Sharing.h"
#include "sync/wire/BackendFake.h"
#include "sync/store/StoreTestSupport.h"
#include "features/tasks/rules/RulesTestSupport.h"
#include "ui/QmlModules.h"
#include "ui/frame/DockPageModel.h"
#include "ui/frame/PanelData.h"
#include "ui/frame/PanelFrameModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace kelu::test
{

// No backend behind the pages: the detail finds no members and an empty history.
struct NoDetailReads final : tasks::TaskDetailReads {
    QCoro::Task<QList<sync::ShareMember>> members(QString) override { co_return QList<sync::ShareMember>{}; }
    QCoro::Task<std::optional<QList<sync::ActionLogEntry>>> history(QString) override
    {
        co_return QList<sync::ActionLogEntry>{};
    }
};

class PageHarness
{
public:
    static inline const QString kUser = QStringLiteral("0190a000-0000-7000-8000-0000000000aa");

    // Signed in, the data ready, the panel on the tasks view. Wednesday 4 June 2025, 10:00
    // in Berlin (the profile's zone).
    PageHarness()
    {
        // Drawn by the software renderer, as the program draws on X11.
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
        ui::findQmlModules(engine);
        session = service.openSession(kUser);
        session->store().put(QStringLiteral("profiles"), validProfileRow(kUser));
        service.rebuildSnapshot();

        i18n::PageTexts* texts = i18n::I18n::forEngine(engine)->panel();
        texts->setLanguage(i18n::Language::German);
        tasks.setLanguage(texts->languageCode());
        QObject::connect(texts, &i18n::Translator::languageChanged, &tasks,
                         [this, texts] { tasks.setLanguage(texts->languageCode()); });
        taskInputs = std::make_unique<tasks::TasksViewInputs>(tasks, actions, *texts);
        capture = std::make_unique<tasks::QuickCaptureModel>(actions, clock, scheduler, *texts);
        hotkeyRecorder.setTranslator(texts);

        frame.setBuiltViews({QStringLiteral("tasks")});
        frame.setInputs({true, true, false});
        frame.start([this](const services::PanelShow& show) {
            if (show.intent == services::PanelIntent::Capture)
                capture->show(show.requestedAt);
            if (show.view == u"tasks")
                tasks.show();
        });
        dock.start();
        dockSettings.start();

        qml::provide(engine, dock);
        qml::provide(engine, frame);
        qml::provide(engine, panelData);
        qml::provide(engine, dockSettings);
        qml::provide(engine, hotkeyRecorder);
        qml::provide(engine, tasks);
        qml::provide(engine, *taskInputs);
        qml::provide(engine, *capture);
        qml::provide(engine, notifications);
        qml::provide(engine, detail);
        qml::provide(engine, runningTime);
        qml::provide(engine, taskTime);
        QObject::connect(&detail, &tasks::TaskDetailModel::openChanged, &taskTime,
                         [this] { taskTime.setTaskId(detail.taskId()); });
    }

    ~PageHarness()
    {
        // The page goes before the models it binds to.
        root.reset();
        window.reset();
    }

    // Loads a page of a module ("Kelu.Tasks", "TasksPage") into a panel-sized window that has
    // the keyboard. Fails the test when the page does not load.
    QQuickItem* load(const char* module, const char* page, QVariantMap properties = {})
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/%1/%2.qml")
                                                  .arg(QString::fromLatin1(module).replace(u'.', u'/'),
                                                       QLatin1String(page))));
        window = std::make_unique<QQuickWindow>();
        window->resize(420, 760);
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root)
            return nullptr;
        root->setParentItem(window->contentItem());
        root->setSize(window->size());
        window->show();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        return root.get();
    }

    // The visible item of that objectName, or null.
    QQuickItem* find(const QString& objectName) const
    {
        return findWhere([&](QQuickItem* item) { return item->objectName() == objectName; });
    }
    // The visible item of that objectName whose property has the value.
    QQuickItem* find(const QString& objectName, const char* property, const QVariant& value) const
    {
        return findWhere([&](QQuickItem* item) {
            return item->objectName() == objectName && item->property(property) == value;
        });
    }

    // The visible item of that objectName inside `within`.
    static QQuickItem* findIn(QQuickItem* within, const QString& objectName)
    {
        return within ? findFrom(within, [&](QQuickItem* item) { return item->objectName() == objectName; })
                      : nullptr;
    }

    // A click at the item's centre; false when it is not on screen.
    bool click(QQuickItem* item)
    {
        if (!item || !item->isVisible())
            return false;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(item));
        settle();
        return true;
    }

    // Presses the mouse on the item at `grab` (item coordinates) and lets it go where that
    // point is over the target's centre, moving in steps.
    bool drag(QQuickItem* item, QPointF grab, QQuickItem* target)
    {
        if (!item || !target)
            return false;
        const QPoint from = item->mapToScene(grab).toPoint();
        const QPoint to = centre(target);
        QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 12; ++step) {
            QTest::mouseMove(window.get(), from + (to - from) * step / 12);
            QTest::qWait(10);
        }
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to);
        settle();
        return true;
    }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(window.get(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_unknown, QString(c), {});
        }
        settle();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window.get(), key, modifiers);
        settle();
    }

    // Lets bindings, queued events and the timers due now run.
    void settle()
    {
        drainEvents();
        scheduler.advance(0);
        drainEvents();
    }

    std::optional<QJsonObject> taskTitled(const QString& title) const
    {
        for (const QJsonObject& row : session->store().all(QStringLiteral("tasks")))
            if (row.value(u"title").toString() == title)
                return row;
        return std::nullopt;
    }

    core::ManualClock clock{tasks::test::ms("2025-06-04T08:00:00Z")};
    core::ManualScheduler scheduler{clock};
    sync::DataService service{{&clock, nullptr, countingIds(), [] { return QStringLiteral("dev"); }, nullptr,
                               nullptr, {}, &scheduler, {}, {}}};
    std::shared_ptr<sync::SyncSession> session;
    tasks::DataServiceActions actions{service};

    FakeDockPanel dockPanel;
    FakeHotkeys hotkeys;
    services::PageEvents pageEvents;
    QStringList profileWrites;

    QQmlEngine engine;
    ui::DockPageModel dock{dockPanel, pageEvents, clock, scheduler};
    ui::PanelFrameModel frame{dockPanel, clock};
    ui::PanelData panelData;
    settings::DockSettings dockSettings{dockPanel, {}};
    settings::HotkeyRecorder hotkeyRecorder{hotkeys};
    tasks::TasksViewModel tasks{actions, clock, scheduler};
    std::unique_ptr<tasks::TasksViewInputs> taskInputs;
    std::unique_ptr<tasks::QuickCaptureModel> capture;
    // Sharing and the detail over a backend that answers nothing.
    sync::FakeTransport transport;
    sync::BackendClient backend{transport, {QStringLiteral("http://backend.test"), QStringLiteral("pk"), 1000}};
    sync::SharingService sharing{service, backend, clock};
    sharing::NotificationsSection notifications{sharing};
    NoDetailReads detailReads;
    tasks::TaskDetailModel detail{actions, detailReads, clock, scheduler};
    time::RunningTimeBar runningTime{actions, clock, scheduler};
    time::TaskTimeSection taskTime{actions, clock, scheduler};

    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;

private:
    QPoint centre(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    template <typename Match>
    QQuickItem* findWhere(Match match) const
    {
        return window ? findFrom(window->contentItem(), match) : nullptr;
    }

    template <typename Match>
    static QQuickItem* findFrom(QQuickItem* start, Match match)
    {
        QList<QQuickItem*> todo{start};
        while (!todo.isEmpty()) {
            QQuickItem* item = todo.takeFirst();
            if (!item->isVisible())
                continue;
            if (match(item))
                return item;
            todo.append(item->childItems());
        }
        return nullptr;
    }
};

} // namespace kelu::test
