#pragma once

// Domain records of the data layer: the seven synced tables of the row store and
// the records that change only through online actions or are read on demand.
//
// Rows are JSON objects (QJsonObject). The typed records below are read-only views of one
// row made by snapshot normalisation: C++ member names mirror the wire names (`dueDate` is
// `due_date`; the wire names are the constants in `kelu::sync::field`), nullable fields are
// std::optional, enumerations stay their wire texts (QString), dates stay `YYYY-MM-DD` texts
// and timestamps ISO 8601 texts (compared as text, Conventions). Every record keeps `row`:
// the completed row (the source row with the defaults filled in and the time of day cut to
// five characters; unknown fields kept as they came), so it round-trips.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

namespace kelu::sync
{

// ---------------------------------------------------------------------------------------
// Tables

// The seven synced tables, in the row store's order.
enum class Table { Profiles, Clients, Projects, Milestones, Lists, Tasks, TimeEntries };

inline constexpr std::array<Table, 7> kSyncedTables = {Table::Profiles,   Table::Clients, Table::Projects,
                                                       Table::Milestones, Table::Lists,   Table::Tasks,
                                                       Table::TimeEntries};
// The six pulled tables, in the pull's order.
inline constexpr std::array<Table, 6> kPulledTables = {Table::Clients, Table::Projects, Table::Milestones,
                                                       Table::Lists,   Table::Tasks,    Table::TimeEntries};

namespace table
{
inline constexpr char kProfiles[] = "profiles";
inline constexpr char kClients[] = "clients";
inline constexpr char kProjects[] = "projects";
inline constexpr char kMilestones[] = "milestones";
inline constexpr char kLists[] = "lists";
inline constexpr char kTasks[] = "tasks";
inline constexpr char kTimeEntries[] = "time_entries";
} // namespace table

// "profiles", "clients", … ("lists" for Table::Lists, "time_entries" for TimeEntries).
QString tableName(Table table);
const char* tableNameLatin1(Table table);
// The table of a wire name, or nothing for any other text.
std::optional<Table> tableFromName(QStringView name);
// The wire names of all seven synced tables in row-store order.
QStringList syncedTableNames();

// ---------------------------------------------------------------------------------------
// Wire field names

namespace field
{
inline constexpr char kId[] = "id";
inline constexpr char kDeletedAt[] = "deleted_at";
inline constexpr char kFieldClock[] = "field_clock";
inline constexpr char kSortKey[] = "sort_key";
inline constexpr char kServerSeq[] = "server_seq";
// profiles
inline constexpr char kDisplayName[] = "display_name";
inline constexpr char kLocale[] = "locale";
inline constexpr char kTimezone[] = "timezone";
inline constexpr char kDockSide[] = "dock_side";
inline constexpr char kSettings[] = "settings";
inline constexpr char kAnalyticsOptIn[] = "analytics_opt_in";
inline constexpr char kOnboardingDone[] = "onboarding_done";
// tasks
inline constexpr char kCreatedBy[] = "created_by";
inline constexpr char kAssigneeId[] = "assignee_id";
inline constexpr char kProjectId[] = "project_id";
inline constexpr char kListId[] = "list_id";
inline constexpr char kParentTaskId[] = "parent_task_id";
inline constexpr char kTitle[] = "title";
inline constexpr char kNotes[] = "notes";
inline constexpr char kStatus[] = "status";
inline constexpr char kPriority[] = "priority";
inline constexpr char kDueDate[] = "due_date";
inline constexpr char kDueTime[] = "due_time";
inline constexpr char kDurationMin[] = "duration_min";
inline constexpr char kRecurrenceRule[] = "recurrence_rule";
inline constexpr char kSource[] = "source";
inline constexpr char kCompletedAt[] = "completed_at";
inline constexpr char kCreatedAt[] = "created_at";
inline constexpr char kRecurrenceOriginId[] = "recurrence_origin_id";
// projects, clients, lists
inline constexpr char kOwnerId[] = "owner_id";
inline constexpr char kName[] = "name";
inline constexpr char kColor[] = "color";
inline constexpr char kTargetDate[] = "target_date";
inline constexpr char kStatusOverride[] = "status_override";
inline constexpr char kTemplateKey[] = "template_key";
inline constexpr char kClientId[] = "client_id";
inline constexpr char kArchivedAt[] = "archived_at";
// milestones
inline constexpr char kDoneAt[] = "done_at";
// time_entries
inline constexpr char kUserId[] = "user_id";
inline constexpr char kTaskId[] = "task_id";
inline constexpr char kStartedAt[] = "started_at";
inline constexpr char kEndedAt[] = "ended_at";
} // namespace field

// The fields the pull reads of a table, in their record order (without `server_seq`).
// For Table::Profiles: the profile read's fields.
std::span<const char* const> pulledFields(Table table);
// The fields joined by commas, e.g. for PostgREST `select`.
QString pulledFieldList(Table table);
// "id,display_name,locale,timezone,dock_side,settings,analytics_opt_in,onboarding_done,field_clock"
inline constexpr char kProfileSelect[] =
    "id,display_name,locale,timezone,dock_side,settings,analytics_opt_in,onboarding_done,field_clock";

// ---------------------------------------------------------------------------------------
// Defaults, allowed values and limits (limits apply when an action writes; the
// snapshot checks only types)

namespace defaults
{
inline constexpr char kSortKey[] = "a0";
inline constexpr char kColor[] = "#8FA8FF";
inline constexpr char kTaskStatus[] = "todo";
inline constexpr int kTaskPriority = 0;
inline constexpr char kTaskSource[] = "manual";
inline constexpr char kTemplateKey[] = "empty"; // on project create
} // namespace defaults

namespace values
{
inline constexpr std::array<const char*, 2> kLocales = {"de", "en"};
inline constexpr std::array<const char*, 2> kDockSides = {"left", "right"};
inline constexpr std::array<const char*, 3> kTaskStatuses = {"todo", "doing", "done"};
inline constexpr std::array<const char*, 6> kTaskSources = {"manual", "command", "ai",
                                                            "google", "meeting", "mail"};
inline constexpr std::array<const char*, 3> kProjectStatuses = {"critical", "at_risk", "on_track"};
inline constexpr std::array<const char*, 3> kTemplateKeys = {"empty", "client", "launch"};
inline constexpr std::array<const char*, 3> kMemberRoles = {"owner", "editor", "viewer"};
inline constexpr std::array<const char*, 2> kInviteRoles = {"editor", "viewer"};
inline constexpr std::array<const char*, 3> kNotificationKinds = {"task_assigned", "invite",
                                                                  "invite_accepted"};
inline constexpr std::array<const char*, 3> kIntegrationStatuses = {"active", "error", "revoked"};
inline constexpr std::array<const char*, 5> kActors = {"user", "ai", "agent", "system", "meeting"};
} // namespace values

namespace limits
{
inline constexpr int kDisplayNameMax = 80;
inline constexpr int kTimezoneMin = 1;
inline constexpr int kTimezoneMax = 64;
inline constexpr int kTaskTitleMin = 1;
inline constexpr int kTaskTitleMax = 500;
inline constexpr int kTaskNotesMax = 20000;
inline constexpr int kPriorityMin = 0;
inline constexpr int kPriorityMax = 3;
inline constexpr int kDurationMinMin = 5;
inline constexpr int kDurationMinMax = 1440;
inline constexpr int kRecurrenceRuleMax = 500;
inline constexpr int kProjectNameMin = 1;
inline constexpr int kProjectNameMax = 120;
inline constexpr int kClientNameMin = 1;
inline constexpr int kClientNameMax = 120;
inline constexpr int kClientNotesMax = 2000;
inline constexpr int kMilestoneTitleMin = 1;
inline constexpr int kMilestoneTitleMax = 200;
inline constexpr int kListNameMin = 1;
inline constexpr int kListNameMax = 60;
inline constexpr int kInviteEmailMax = 254;
} // namespace limits

// ---------------------------------------------------------------------------------------
// Value checks (shared by normalisation and the action checks)

// `YYYY-MM-DD` naming a real calendar date.
bool isDate(QStringView text);
// `HH:MM`, 00:00–23:59 (exactly five characters).
bool isTimeOfDay(QStringView text);
// The first five characters of a time of day ("09:30:00" → "09:30"); shorter texts unchanged.
QString cutTimeOfDay(const QString& text);
// An ISO 8601 date and time ("2024-05-01T10:00:00.000Z", "2024-05-01T12:00:00+02:00", …),
// with or without offset (what the snapshot accepts as a timestamp).
bool isTimestamp(QStringView text);
// The same, but the offset (Z or ±HH:MM) is required (what time actions must write).
bool isTimestampWithOffset(QStringView text);
// `#RRGGBB`, hexadecimal digits of either case.
bool isColor(QStringView text);
// True when `text` is one of `allowed`.
template <std::size_t N> bool isOneOf(QStringView text, const std::array<const char*, N>& allowed)
{
    for (const char* v : allowed)
        if (text == QLatin1String(v))
            return true;
    return false;
}
// A whole JSON number (integral double), e.g. 3 or 3.0, not 3.5 and not "3".
bool isInteger(const QJsonValue& value);
// Milliseconds since the epoch as "YYYY-MM-DDTHH:MM:SS.mmmZ".
QString isoTimestamp(qint64 ms);
// The instant of an ISO 8601 timestamp as rows carry it ("2025-03-30T21:59:59.123Z",
// "…+02:00", backend forms with microseconds or a space before the time), or nothing for a
// malformed text. Digits beyond milliseconds are cut, not rounded, so 23:59:59.9999 stays on
// its day. A timestamp without an offset is read as UTC.
std::optional<qint64> parseInstantMs(QStringView text);

// ---------------------------------------------------------------------------------------
// Synced records

// The keys of `settings` (each read only when it is a boolean).
struct ProfileSettings {
    std::optional<bool> autoHide;         // absent: the shell's value stays
    std::optional<bool> hideFromCapture;  // absent: the shell's value stays
    std::optional<bool> hideInFullscreen; // absent: the shell's value stays
    bool notifications = true;
    bool digestEmail = true;
};
ProfileSettings readProfileSettings(const QJsonObject& settings);

struct Profile {
    QString id;                  // id (= user id)
    QString displayName;         // display_name
    QString locale;              // locale: "de" | "en"
    QString timezone;            // timezone (IANA name)
    QString dockSide;            // dock_side: "left" | "right"
    QJsonObject settings;        // settings, every key kept; read through settingsValues()
    bool analyticsOptIn = false; // analytics_opt_in
    bool onboardingDone = false; // onboarding_done
    QJsonObject fieldClock;      // field_clock
    QJsonObject row;

    ProfileSettings settingsValues() const { return readProfileSettings(settings); }
};

struct Client {
    QString id;
    QString ownerId;                      // owner_id
    QString name;                         // name
    QString color = defaults::kColor;     // color "#RRGGBB"
    std::optional<QString> notes;         // notes
    QString sortKey = defaults::kSortKey; // sort_key
    std::optional<QString> archivedAt;    // archived_at
    std::optional<QString> deletedAt;     // deleted_at (always empty in a snapshot)
    QJsonObject fieldClock;               // field_clock
    QJsonObject row;
};

struct Project {
    QString id;
    QString ownerId;                       // owner_id
    QString name;                          // name
    QString color = defaults::kColor;      // color
    std::optional<QString> targetDate;     // target_date (date)
    std::optional<QString> statusOverride; // status_override: critical | at_risk | on_track
    std::optional<QString> templateKey;    // template_key
    std::optional<QString> clientId;       // client_id
    std::optional<QString> archivedAt;     // archived_at
    std::optional<QString> deletedAt;      // deleted_at
    QJsonObject fieldClock;                // field_clock
    QJsonObject row;
};

struct Milestone {
    QString id;
    QString projectId;                    // project_id
    QString title;                        // title
    std::optional<QString> dueDate;       // due_date (date)
    std::optional<QString> doneAt;        // done_at
    QString sortKey = defaults::kSortKey; // sort_key
    std::optional<QString> deletedAt;     // deleted_at
    QJsonObject fieldClock;               // field_clock
    QJsonObject row;
};

// Table `lists`.
struct TaskList {
    QString id;
    std::optional<QString> ownerId;       // owner_id (may be absent)
    QString name;                         // name
    QString sortKey = defaults::kSortKey; // sort_key
    std::optional<QString> clientId;      // client_id
    std::optional<QString> deletedAt;     // deleted_at
    QJsonObject fieldClock;               // field_clock
    QJsonObject row;
};

struct Task {
    QString id;
    std::optional<QString> createdBy;          // created_by
    std::optional<QString> assigneeId;         // assignee_id
    std::optional<QString> projectId;          // project_id
    std::optional<QString> listId;             // list_id
    std::optional<QString> parentTaskId;       // parent_task_id
    QString title;                             // title
    std::optional<QString> notes;              // notes
    QString status = defaults::kTaskStatus;    // status: todo | doing | done
    int priority = defaults::kTaskPriority;    // priority 0–3
    std::optional<QString> dueDate;            // due_date (date)
    std::optional<QString> dueTime;            // due_time (HH:MM, cut to five characters)
    std::optional<int> durationMin;            // duration_min
    std::optional<QString> recurrenceRule;     // recurrence_rule
    QString source = defaults::kTaskSource;    // source
    QString sortKey = defaults::kSortKey;      // sort_key
    std::optional<QString> completedAt;        // completed_at
    QString createdAt;                         // created_at (the snapshot's time when missing)
    std::optional<QString> deletedAt;          // deleted_at
    QJsonObject fieldClock;                    // field_clock
    std::optional<QString> recurrenceOriginId; // recurrence_origin_id (not pulled)
    QJsonObject row;

    // The first task of its repeat series: recurrence_origin_id, else its own id.
    QString originId() const { return recurrenceOriginId.value_or(id); }
};

// Table `time_entries`.
struct TimeEntry {
    QString id;
    QString userId;                   // user_id
    QString taskId;                   // task_id
    QString startedAt;                // started_at
    std::optional<QString> endedAt;   // ended_at (null = running)
    std::optional<QString> deletedAt; // deleted_at
    QJsonObject fieldClock;           // field_clock
    QJsonObject row;
};

// Snapshot normalisation: completes a non-deleted row with the defaults (only
// missing fields take one; null is not missing), cuts times of day to five characters and
// checks the types. Nothing when the row fails, or when its `deleted_at` is set (profiles
// have no `deleted_at`; such a field is kept as an unknown one). Limits are not checked here.
std::optional<Profile> normaliseProfile(const QJsonObject& row);
std::optional<Client> normaliseClient(const QJsonObject& row);
std::optional<Project> normaliseProject(const QJsonObject& row);
std::optional<Milestone> normaliseMilestone(const QJsonObject& row);
std::optional<TaskList> normaliseList(const QJsonObject& row);
// `now`: the ISO time at which the snapshot is built, the default of a missing `created_at`.
std::optional<Task> normaliseTask(const QJsonObject& row, const QString& now);
std::optional<TimeEntry> normaliseTimeEntry(const QJsonObject& row);

// The completed row of any synced table, or nothing (same rules as above).
std::optional<QJsonObject> normaliseRow(Table table, const QJsonObject& row, const QString& now);

// ---------------------------------------------------------------------------------------
// Records changed only through online actions, or read on demand. Each reader takes a
// JSON value and answers the record, or nothing when its shape is wrong; they serve as reply
// schemas (BackendSchema in Backend.h).

struct Member {     // project_members (per project_id) and client_members (per client_id)
    QString userId; // user_id
    QString role;   // owner | editor | viewer
    QJsonObject row;
};
std::optional<Member> readMember(const QJsonValue& value);

// A row of project_time_totals: one person's summed time on one task of a project.
struct ProjectTimeRow {
    QString taskId;     // task_id
    QString userId;     // user_id
    double seconds = 0; // seconds (a number, never below 0)
    QJsonObject row;
};
std::optional<ProjectTimeRow> readProjectTimeRow(const QJsonValue& value);

// The readers below require only the fields their callers select (invitations are read
// without project_id, client_id, accepted_at and share links without entity_type,
// created_by); the other fields may be absent, and are type-checked when present.
struct ProjectInvite { // project_invites
    QString id;
    std::optional<QString> projectId; // project_id  (exactly one of the two on the backend)
    std::optional<QString> clientId;  // client_id
    QString email;
    QString role;                      // editor | viewer
    QString expiresAt;                 // expires_at
    QString createdAt;                 // created_at
    std::optional<QString> acceptedAt; // accepted_at
    QJsonObject row;
};
std::optional<ProjectInvite> readProjectInvite(const QJsonValue& value);

struct ShareLink { // share_links
    QString id;
    std::optional<QString> entityType; // entity_type: always project_status
    QString entityId;                  // entity_id
    QString token;
    QString expiresAt;                // expires_at
    std::optional<QString> revokedAt; // revoked_at
    QString createdAt;                // created_at
    std::optional<QString> createdBy; // created_by
    QJsonObject row;
};
std::optional<ShareLink> readShareLink(const QJsonValue& value);

struct NotificationPayload {          // keys of a notification's payload, all optional
    std::optional<QString> taskId;    // task_id
    std::optional<QString> projectId; // project_id
    std::optional<QString> clientId;  // client_id
    std::optional<QString> inviteId;  // invite_id
    std::optional<QString> name;
    std::optional<QString> role;
    std::optional<QString> by;
    std::optional<QString> byName; // by_name
};

struct Notification { // notifications
    QString id;
    QString kind; // task_assigned | invite | invite_accepted
    NotificationPayload payload;
    std::optional<QString> readAt;
    QString createdAt;
    QJsonObject row;
};
// Nothing for another kind or a payload of the wrong types (the notification is ignored).
std::optional<Notification> readNotification(const QJsonValue& value);

struct GoogleTasklist { // an entry of settings->availableTasklists
    QString id;
    QString title;
    bool isDefault = false;
};
struct GoogleTasklistState { // a value of settings->tasklists
    std::optional<QString> localListId;
    QString status = QStringLiteral("ok"); // ok | list_missing (anything else reads as ok)
};

// The Google integration as the reload reads it (integrations row with `google_tasklists` and
// `google_tasklist_state` taken from its settings); the snapshot's `google`.
struct GoogleIntegration {
    QString id;
    QString provider = QStringLiteral("google");    // not selected by the reload; "google"
    QString status;                                 // active | error | revoked
    std::optional<QString> accountEmail;            // account_email
    std::optional<QString> lastSyncAt;              // last_sync_at
    std::optional<QString> lastError;               // last_error
    QJsonValue tasksConfig;                         // tasks_config as stored (the Google settings check it)
    std::optional<QList<GoogleTasklist>> tasklists; // google_tasklists; null when wrong shape
    std::optional<QMap<QString, GoogleTasklistState>> tasklistStates; // google_tasklist_state
    QJsonObject row;
};
std::optional<GoogleIntegration> readGoogleIntegration(const QJsonValue& value);
// The two derived fields alone: nothing when the value has the wrong shape.
std::optional<QList<GoogleTasklist>> readGoogleTasklists(const QJsonValue& value);
std::optional<QMap<QString, GoogleTasklistState>> readGoogleTasklistState(const QJsonValue& value);

struct CalendarEvent { // calendar_events; the snapshot's `events`
    QString id;
    QString calendarId;                  // calendar_id
    std::optional<QString> calendarName; // calendar_name
    QString externalId;                  // external_id
    std::optional<QString> title;
    QString startsAt;                 // starts_at
    QString endsAt;                   // ends_at
    bool allDay = false;              // all_day
    std::optional<QString> startDate; // start_date
    std::optional<QString> endDate;   // end_date
    bool busy = false;
    std::optional<QString> location;
    std::optional<QString> meetingUrl; // meeting_url
    std::optional<QString> htmlLink;   // html_link
    QJsonObject row;
};
std::optional<CalendarEvent> readCalendarEvent(const QJsonValue& value);
// "id,calendar_id,calendar_name,external_id,title,starts_at,ends_at,all_day,start_date,end_date,
//  busy,location,meeting_url,html_link"
inline constexpr char kCalendarEventSelect[] = "id,calendar_id,calendar_name,external_id,title,starts_at,"
                                               "ends_at,all_day,start_date,end_date,busy,location,"
                                               "meeting_url,html_link";

struct PublicProfile { // public_profiles
    QString id;
    std::optional<QString> displayName;
    QJsonObject row;
};
std::optional<PublicProfile> readPublicProfile(const QJsonValue& value);

struct ActionLogEntry { // action_log
    qint64 id = 0;
    QString userId;
    QString actor; // user | ai | agent | system | meeting
    QString action;
    QJsonObject payload;
    QString createdAt;
    std::optional<QString> undoneAt;
    QJsonObject row;
};
std::optional<ActionLogEntry> readActionLogEntry(const QJsonValue& value);

struct AccountDeletion { // account_deletions
    QString dueAt;       // due_at
    QString requestedAt; // requested_at
    QJsonObject row;
};
std::optional<AccountDeletion> readAccountDeletion(const QJsonValue& value);

} // namespace kelu::sync
