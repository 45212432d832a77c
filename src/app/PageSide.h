#pragma once

// The page side of the running program, put together: the dock page's and panel frame's
// models, the panel's session (auth store and data service), the settings, and the language
// choice of both windows, with the events the pages send each other. It provides the models
// to the engine, where the QML modules' singletons find them. Everything here talks to the
// process side only through the services it is handed.

#include "account/SignInView.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "features/projects/AreaDetailModel.h"
#include "features/projects/ProjectOverviewModel.h"
#include "features/projects/ProjectsViewModel.h"
#include "features/sharing/Invitations.h"
#include "features/sharing/MembersSection.h"
#include "features/sharing/NotificationsSection.h"
#include "features/sharing/StatusPageSection.h"
#include "features/tasks/QuickCaptureModel.h"
#include "features/tasks/TaskDetailModel.h"
#include "features/tasks/TasksViewActions.h"
#include "features/tasks/TasksViewInputs.h"
#include "features/tasks/TasksViewModel.h"
#include "features/time/ProjectTimeSection.h"
#include "features/time/RunningTimeBar.h"
#include "features/time/TaskTimeSection.h"
#include "i18n/LanguageChoice.h"
#include "services/PageEvents.h"
#include "services/ProcessServices.h"
#include "connection/Endpoints.h"
#include "connection/PanelConnection.h"
#include "settings/DockSettings.h"
#include "settings/HotkeyRecorder.h"
#include "ui/frame/DockPageModel.h"
#include "ui/frame/PanelData.h"
#include "ui/frame/PanelFrameModel.h"

#include <QObject>
#include <memory>

#include <QCoroTask>

class QQmlEngine;

namespace kelu::app
{

class PageSide
{
public:
    // Provides the QML singletons' models; call before the pages are loaded. The services must
    // outlive the page side.
    PageSide(services::ProcessServices services, QQmlEngine& engine);
    ~PageSide();

    // Starts following the process, the sign-in and the data.
    void start();
    // Resumes once the changes made so far are in the local database.
    QCoro::Task<> localWritesSettled();

private:
    // The running bar and the time sections of both details.
    void setUpTimeTracking(QQmlEngine& engine, i18n::Translator& panelTexts);
    void panelInputsChanged();
    void panelShown(const services::PanelShow& show);

    connection::Endpoints m_endpoints = connection::endpoints();
    core::SystemClock m_clock;
    core::QtScheduler m_scheduler;
    services::ProcessServices m_services;
    services::PageEvents m_pageEvents;
    ui::DockPageModel m_dock;
    ui::PanelFrameModel m_frame;
    ui::PanelData m_data;
    connection::PanelConnection m_connection;
    settings::DockSettings m_dockSettings;
    settings::HotkeyRecorder m_hotkeys{m_services.hotkeys};
    tasks::DataServiceActions m_taskActions{m_connection.data()};
    tasks::TasksViewModel m_tasks{m_taskActions, m_clock, m_scheduler};
    std::unique_ptr<i18n::LanguageChoice> m_dockLanguage;
    std::unique_ptr<i18n::LanguageChoice> m_panelLanguage;
    std::unique_ptr<account::SignInView> m_signIn;
    std::unique_ptr<tasks::TasksViewInputs> m_taskInputs;
    std::unique_ptr<tasks::QuickCaptureModel> m_capture;
    std::unique_ptr<tasks::TaskDetailReads> m_detailReads;
    std::unique_ptr<tasks::TaskDetailModel> m_detail;
    std::unique_ptr<sharing::NotificationsSection> m_notifications;
    std::unique_ptr<sharing::InviteLinks> m_invites;
    std::unique_ptr<projects::ProjectsViewModel> m_projects;
    std::unique_ptr<sharing::MembersSection> m_members;
    std::unique_ptr<sharing::StatusPageSection> m_statusPage;
    std::unique_ptr<projects::ProjectOverviewModel> m_overview;
    std::unique_ptr<projects::AreaDetailModel> m_area;
    std::unique_ptr<time::RunningTimeBar> m_runningTime;
    std::unique_ptr<time::TaskTimeSection> m_taskTime;
    std::unique_ptr<time::ProjectTimeReads> m_projectTimeReads;
    std::unique_ptr<time::ProjectTimeSection> m_projectTime;
    bool m_dataSettled = false; // nothing waits to be sent
    std::function<void()> m_stopAuth;
    std::function<void()> m_stopData;
};

} // namespace kelu::app
