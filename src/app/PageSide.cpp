/*
 * Builds the models of both pages, connects them to each other and hands them to the QML engine,
 * then keeps them in step with the sign-in and the data. The constructor makes objects and
 * connections; start() subscribes to the session and pushes a first state. From then on a change
 * of auth or data runs through panelInputsChanged(), which gives the sections one common snapshot,
 * and a show of the panel runs through panelShown(), which opens or closes the views. The order of
 * construction matters, as later models are handed references to earlier ones.
 */
#include "app/PageSide.h"

#include "i18n/qml/I18n.h"
#include "qmlsupport/EngineInstance.h"
#include "sync/domain/Errors.h"
#include "sync/wire/DetailReads.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace kelu::app
{

using namespace Qt::StringLiterals;

namespace
{

// Settings follow the account only while a profile is loaded; signed out they stay local.
// A value the profile refuses is logged and stays local too: the process already has it.
settings::ProfileWriter profileWriter(sync::DataService& data)
{
    // Takes the update as a callable so that nothing is sent before the status check. False stands
    // for three cases: no profile ready, an update that returned no value, or a DataError; other
    // exceptions pass through.
    const auto write = [&data](const auto& dispatch) {
        if (data.getState()->status != sync::SnapshotStatus::Ready)
            return false;
        try {
            return dispatch().has_value();
        } catch (const sync::DataError& e) {
            qWarning("Einstellung nicht ins Profil übernommen: %s", e.what());
            return false;
        }
    };
    // The first function writes a profile field, the second a single setting. Both copy `write`,
    // since they outlive this call; the data service is held by reference and has to outlive the
    // writer.
    return {[&data, write](const QString& field, const QJsonValue& value) {
                return write([&] { return data.updateProfile(QJsonObject{{field, value}}); });
            },
            [&data, write](const QString& key, const QJsonValue& value) {
                return write([&] { return data.updateSetting(key, value); });
            }};
}

// The task detail's reads: the project's members and the task's history, from the backend.
class BackendDetailReads final : public tasks::TaskDetailReads
{
public:
    explicit BackendDetailReads(connection::PanelConnection& connection) : m_connection(connection) {}
    QCoro::Task<QList<sync::ShareMember>> members(QString projectId) override
    {
        return m_connection.sharing().members(std::move(projectId));
    }
    QCoro::Task<std::optional<QList<sync::ActionLogEntry>>> history(QString taskId) override
    {
        return sync::readTaskHistory(m_connection.backend(), std::move(taskId));
    }

private:
    connection::PanelConnection& m_connection;
};

} // namespace

// Members are initialised in the order of the header, not of this list: m_endpoints, m_clock and
// m_scheduler exist before the models that take them, and m_connection before m_dockSettings and
// m_taskActions, which use its data service. Moving a field in the header can hand out an object
// that is not constructed yet.
PageSide::PageSide(services::ProcessServices services, QQmlEngine& engine)
    : m_services(services), m_dock(m_services.dockPanel, m_pageEvents, m_clock, m_scheduler),
      m_frame(m_services.dockPanel, m_clock),
      m_connection(m_services.secrets, m_services.links, m_services.localDb, m_clock,
                connection::connectionOptions(m_endpoints)),
      m_dockSettings(m_services.dockPanel, profileWriter(m_connection.data()))
{
    qml::provide(engine, m_dock);
    qml::provide(engine, m_frame);
    qml::provide(engine, m_data);
    qml::provide(engine, m_dockSettings);
    i18n::I18n* texts = i18n::I18n::forEngine(engine);
    m_dockLanguage = std::make_unique<i18n::LanguageChoice>(m_services.shell, m_pageEvents, *texts->dock(),
                                                            i18n::LanguageChoice::Page::Dock);
    m_panelLanguage = std::make_unique<i18n::LanguageChoice>(m_services.shell, m_pageEvents, *texts->panel(),
                                                             i18n::LanguageChoice::Page::Panel);
    i18n::PageTexts* panelTexts = texts->panel();
    // The language is passed as a function, not a value, so a language changed after this point
    // still counts when the user signs in.
    m_signIn = std::make_unique<account::SignInView>(m_connection.auth(), m_services.shell, m_endpoints.webUrl,
                                                     [panelTexts] { return panelTexts->languageCode(); });
    qml::provide(engine, *m_signIn);

    // The views built so far; the others show the placeholder.
    m_frame.setBuiltViews({u"tasks"_s, u"projects"_s});
    // languageChanged reports later changes, so the current language has to be set once by hand.
    m_tasks.setLanguage(panelTexts->languageCode());
    QObject::connect(panelTexts, &i18n::Translator::languageChanged, &m_tasks,
                     [this, panelTexts] { m_tasks.setLanguage(panelTexts->languageCode()); });
    m_taskInputs = std::make_unique<tasks::TasksViewInputs>(m_tasks, m_taskActions, *panelTexts);
    m_capture = std::make_unique<tasks::QuickCaptureModel>(m_taskActions, m_clock, m_scheduler, *panelTexts);
    // A capture is done: the panel goes and the user is back where they were.
    QObject::connect(m_capture.get(), &tasks::QuickCaptureModel::hideRequested, m_capture.get(),
                     [this] { m_services.dockPanel.panelHide(); });
    qml::provide(engine, *m_capture);
    m_hotkeys.setTranslator(panelTexts);
    qml::provide(engine, m_hotkeys);
    qml::provide(engine, m_tasks);
    qml::provide(engine, *m_taskInputs);

    // One task open in the tasks view.
    m_detailReads = std::make_unique<BackendDetailReads>(m_connection);
    // The model works on *m_detailReads. The header declares the reads first, so they are
    // destroyed after the model.
    m_detail = std::make_unique<tasks::TaskDetailModel>(m_taskActions, *m_detailReads, m_clock, m_scheduler);
    qml::provide(engine, *m_detail);

    // Notifications (at the top of the tasks view for now) and invitation links.
    m_notifications = std::make_unique<sharing::NotificationsSection>(m_connection.sharing());
    QObject::connect(m_notifications.get(), &sharing::NotificationsSection::openTask, &m_frame,
                     [this](const QString& taskId) {
                         // Navigating alone switches the view; the task is opened here as well, so
                         // it also appears when the tasks view is already showing and no new show
                         // of the panel follows.
                         m_frame.navigate(u"tasks"_s, taskId);
                         m_detail->open(taskId);
                     });
    QObject::connect(m_notifications.get(), &sharing::NotificationsSection::openProject, &m_frame,
                     [this](const QString& projectId) { m_frame.navigate(u"projects"_s, projectId); });
    qml::provide(engine, *m_notifications);
    // The hooks keep InviteLinks free of the frame and the toast: the first shows a message, the
    // second leads to the project. Links reach it through inviteOpened, and the snapshots through
    // panelInputsChanged().
    m_invites = std::make_unique<sharing::InviteLinks>(
        m_connection.sharing(),
        sharing::InviteLinks::Hooks{
            [this](const sharing::Message& m) { m_data.showMessage(m.key, m.values, m.alert); },
            [this](const QString& projectId) { m_frame.navigate(u"projects"_s, projectId); }});
    QObject::connect(&m_services.links, &services::Links::inviteOpened, m_notifications.get(),
                     [this](const QString& url) { m_invites->linkOpened(url); });

    // The projects view, and the sharing sections of its detail.
    m_projects = std::make_unique<projects::ProjectsViewModel>(m_taskActions, m_clock, m_scheduler);
    m_projects->setTranslator(panelTexts);
    m_members = std::make_unique<sharing::MembersSection>(m_connection.sharing(), m_connection.data());
    m_statusPage = std::make_unique<sharing::StatusPageSection>(
        m_connection.sharing(), m_connection.data(), m_clock,
        sharing::StatusPageSection::Hooks{
            m_endpoints.webUrl,
            [](const QString& text) {
                // Without a clipboard the hook answers false, so the section can tell a failed
                // copy from a done one.
                QClipboard* clipboard = QGuiApplication::clipboard();
                if (!clipboard)
                    return false;
                clipboard->setText(text);
                return true;
            },
            [this](const QString& url) { return m_services.links.openUrl(url).ok(); }});
    // The overview and the area detail tell what they did in the projects view's toast.
    const auto projectsToast = [this](QString text, std::optional<sync::Mutation> mutation) {
        // Looks up m_projects when a toast is due. The optional mutation travels along with the
        // text, so both models hand over the same pair that announce() takes.
        m_projects->announce(std::move(text), std::move(mutation));
    };
    m_overview = std::make_unique<projects::ProjectOverviewModel>(m_taskActions, m_clock, m_scheduler);
    m_overview->setToastSink(projectsToast);
    m_area = std::make_unique<projects::AreaDetailModel>(m_taskActions, m_clock);
    m_area->setToastSink(projectsToast);
    // An area that was removed can no longer be shown, so the view goes back to its list.
    QObject::connect(m_area.get(), &projects::AreaDetailModel::removed, m_projects.get(),
                     [this] { m_projects->showList(); });
    // One function serves the start and each later change, so the five models cannot drift apart
    // in language. A further model with texts of its own belongs in this list.
    const auto followLanguage = [this, panelTexts] {
        const QString code = panelTexts->languageCode();
        m_projects->setLanguage(code);
        m_overview->setLanguage(code);
        m_area->setLanguage(code);
        m_members->setLanguage(code);
        m_statusPage->setLanguage(code);
    };
    followLanguage();
    QObject::connect(panelTexts, &i18n::Translator::languageChanged, m_projects.get(), followLanguage);
    // The sections follow the project the detail shows.
    QObject::connect(m_projects.get(), &projects::ProjectsViewModel::stateChanged, m_members.get(), [this] {
        // An empty id is skipped, and leaving the detail clears nothing here: the sections keep
        // the last project until another project or area is shown.
        if (m_projects->state() == u"detail" && !m_projects->projectId().isEmpty()) {
            m_members->show(u"project"_s, m_projects->projectId());
            m_statusPage->show(m_projects->projectId());
        }
        // The area detail and its members follow the area shown.
        const bool area = m_projects->state() == u"area";
        // Outside the area state the id is emptied, unlike the members section, which is left as
        // it is. The same members section serves both details, told apart by "project" and
        // "client".
        m_area->setAreaId(area ? m_projects->areaId() : QString());
        if (area && !m_projects->areaId().isEmpty())
            m_members->show(u"client"_s, m_projects->areaId());
    });
    QObject::connect(m_members.get(), &sharing::MembersSection::ownRoleChanged, m_projects.get(),
                     [this](const QString& role) { m_projects->setOwnRole(role); });
    qml::provide(engine, *m_projects);
    qml::provide(engine, *m_overview);
    qml::provide(engine, *m_area);
    qml::provide(engine, *m_members);
    qml::provide(engine, *m_statusPage);
    // Comes last because it connects to m_detail and m_projects, which have to exist by then.
    setUpTimeTracking(engine, *panelTexts);
}

// Makes the three time models, ties the task section to m_detail and the project section to
// m_projects, and gives them the panel's language. Called once, from the constructor, after those
// two models are built.
void PageSide::setUpTimeTracking(QQmlEngine& engine, i18n::Translator& panelTexts)
{
    m_runningTime = std::make_unique<time::RunningTimeBar>(m_taskActions, m_clock, m_scheduler);
    m_taskTime = std::make_unique<time::TaskTimeSection>(m_taskActions, m_clock, m_scheduler);
    // Starting and stopping in the task detail tells it in the tasks view's toast.
    m_taskTime->setToastSink([this](QString text, std::optional<sync::Mutation> mutation) {
        m_tasks.announce(std::move(text), std::move(mutation));
    });
    QObject::connect(m_detail.get(), &tasks::TaskDetailModel::openChanged, m_taskTime.get(),
                     [this] { m_taskTime->setTaskId(m_detail->taskId()); });
    m_projectTimeReads = std::make_unique<time::BackendProjectTimeReads>(m_connection.backend(), m_connection.sharing());
    m_projectTime = std::make_unique<time::ProjectTimeSection>(m_taskActions, *m_projectTimeReads,
                                                               m_services.exports, m_clock, m_scheduler);
    // The project section follows the project the detail shows, and ends with it.
    QObject::connect(m_projects.get(), &projects::ProjectsViewModel::stateChanged, m_projectTime.get(), [this] {
        const bool detail = m_projects->state() == u"detail";
        // Any state other than "detail" passes an empty id, so a project's times do not stay
        // behind when the list or an area is shown.
        m_projectTime->setProjectId(detail ? m_projects->projectId() : QString());
    });
    const auto followLanguage = [this, &panelTexts] {
        const QString code = panelTexts.languageCode();
        m_runningTime->setLanguage(code);
        m_taskTime->setLanguage(code);
        m_projectTime->setLanguage(code);
    };
    followLanguage();
    QObject::connect(&panelTexts, &i18n::Translator::languageChanged, m_runningTime.get(), followLanguage);
    qml::provide(engine, *m_runningTime);
    qml::provide(engine, *m_taskTime);
    qml::provide(engine, *m_projectTime);
}

// Both subscriptions capture this and lead into panelInputsChanged(), which touches nearly all
// models. They end first, so that stopping the connection cannot call back into a page side that
// is going away. The functions are empty when start() was never called.
PageSide::~PageSide()
{
    if (m_stopData)
        m_stopData();
    if (m_stopAuth)
        m_stopAuth();
    m_connection.stop();
}

QCoro::Task<> PageSide::localWritesSettled()
{
    // The shared pointer keeps the session alive while this coroutine waits, even if the data
    // service lets go of it meanwhile. Without a session there is nothing to wait for and the task
    // ends at once.
    const std::shared_ptr<sync::SyncSession> session = m_connection.data().session();
    if (!session)
        co_return;
    QCoro::Task<> settled = session->settled();
    co_await std::move(settled);
}

void PageSide::start()
{
    m_dock.start();
    m_dockSettings.start();
    // Each show of the panel reloads data that has grown stale.
    m_frame.start([this](const services::PanelShow& show) { panelShown(show); });
    // Subscribing comes before m_connection.start(), so changes made while it starts are heard.
    // The call at the end brings the models up to date even if neither subscription has reported
    // anything.
    m_stopAuth = m_connection.auth().subscribe([this](const account::AuthState&) { panelInputsChanged(); });
    m_stopData = m_connection.data().subscribe([this](const sync::SnapshotPtr&) { panelInputsChanged(); });
    m_connection.start();
    panelInputsChanged();
}

void PageSide::panelShown(const services::PanelShow& show)
{
    // Each show reloads data that has grown stale, and the view starts afresh.
    m_connection.data().refreshIfStale();
    if (show.intent == services::PanelIntent::Capture)
        m_capture->show(show.requestedAt);
    // Closed on each show, whatever the view, so a task left open earlier does not reappear; it is
    // opened again below if the navigation names one.
    m_detail->close();
    if (show.view == u"tasks") {
        m_taskInputs->title()->clear();
        m_tasks.show();
        // A task a navigation asked for (from a notification) opens in the detail.
        if (const std::optional<QJsonValue> target = m_frame.detailTarget(); target && target->isString())
            m_detail->open(target->toString());
    } else {
        m_tasks.close();
    }
    if (show.view == u"projects") {
        // A project a navigation asked for (a notification, an accepted invitation) opens.
        const std::optional<QJsonValue> target = m_frame.detailTarget();
        // Without a target a null value is passed, which tells a plain show from one that asks for
        // a certain project.
        m_projects->show(target.value_or(QJsonValue()));
    } else {
        m_projects->close();
    }
}

// Runs for auth and data changes alike and works everything out anew from the current state, so it
// does not matter which of the two changed or how often it is called.
void PageSide::panelInputsChanged()
{
    const bool signedIn = m_connection.auth().userId().has_value();
    const sync::SnapshotPtr snapshot = m_connection.data().getState();
    const bool ready = snapshot->status == sync::SnapshotStatus::Ready;
    m_frame.setInputs({signedIn, ready, false});
    // Offline is reported only for a signed-in user whose data is ready; while signed out or still
    // loading, a missing connection does not count. The number of pending changes is passed on in
    // either case.
    m_data.set(signedIn && ready && !snapshot->online, int(snapshot->pending));
    std::optional<i18n::ProfileLanguage> profile;
    if (ready && snapshot->profile)
        profile = i18n::ProfileLanguage{snapshot->profile->onboardingDone, snapshot->profile->locale};
    // An empty profile is passed on too, so the language choice also learns when the snapshot
    // stops being ready.
    m_panelLanguage->followProfile(profile);
    m_notifications->setSnapshot(snapshot);
    m_invites->dataChanged(snapshot);
    m_members->setSnapshot(snapshot);
    m_statusPage->setSnapshot(snapshot);
    // A project made or changed here reaches the backend a moment later: once everything is
    // sent, the open detail's sections read again what the backend now knows.
    const bool settled = ready && snapshot->pending == 0;
    // Acts on the step into the settled state, not on the state itself. With pending going 2, 1,
    // 0, the reload happens once at 0; further snapshots with 0 do nothing until something is
    // pending again or the data stops being ready.
    if (settled && !m_dataSettled && m_projects->state() == u"detail") {
        m_members->reload();
        m_statusPage->reload();
    }
    if (settled && !m_dataSettled && m_projects->state() == u"area")
        m_members->reload();
    // Stored last, because both checks above compare with the value of the previous call.
    m_dataSettled = settled;
}

} // namespace kelu::app
