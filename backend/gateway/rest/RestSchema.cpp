/*
 * Holds the whitelist of tables, columns and procedures that the table API may name, together with
 * the lookups into it. tableOf() turns one compact text per table into a RestTable, and standard()
 * collects these and the procedures into one shared RestSchema. A caller goes from the schema to a
 * table or procedure by name, and from there to a column or parameter. Each lookup answers a
 * pointer into the schema's own lists, or null for a name that is not listed, so the answer must
 * be tested before use.
 */
#include "rest/RestSchema.h"

namespace kelu::backend
{

namespace
{

// "name type, name type, …" keeps the whitelist readable as one line per table.
RestTable tableOf(const char* name, const char* columns)
{
    // The list starts empty and gets one column per comma-separated entry, in the order written.
    RestTable result{QString::fromLatin1(name), {}};
    for (const QByteArray& entry : QByteArray(columns).split(',')) {
        // simplified() drops the blank left after the comma, so " display_name text" becomes the
        // parts "display_name" and "text". The type must therefore be one word without a comma:
        // timestamptz fits, "timestamp with time zone" does not.
        const QList<QByteArray> parts = entry.simplified().split(' ');
        // An empty list, a trailing comma or a comma lost between two joined literals gives an
        // entry with another number of parts. The next line reads both parts without a further
        // check.
        Q_ASSERT(parts.size() == 2);
        result.columns.append({QString::fromLatin1(parts[0]), parts[1]});
    }
    return result;
}

} // namespace

// Compares exactly, upper and lower case included, and stops at the first match. The pointer
// refers to an element of columns and lasts only as long as that list stays unchanged.
const RestColumn* RestTable::column(QStringView wanted) const
{
    for (const RestColumn& candidate : columns) {
        if (candidate.name == wanted)
            return &candidate;
    }
    return nullptr;
}

const RestParameter* RestProcedure::parameter(QStringView wanted) const
{
    for (const RestParameter& candidate : parameters) {
        if (candidate.name == wanted)
            return &candidate;
    }
    return nullptr;
}

RestSchema::RestSchema(QList<RestTable> tables, QList<RestProcedure> procedures)
    : m_tables(std::move(tables)), m_procedures(std::move(procedures))
{
}

// A plain scan in list order: "Tasks" does not find "tasks", and of two tables with the same name
// the first would hide the second.
const RestTable* RestSchema::table(QStringView name) const
{
    for (const RestTable& candidate : m_tables) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

const RestProcedure* RestSchema::procedure(QStringView name) const
{
    for (const RestProcedure& candidate : m_procedures) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

// The schema is built on the first call, once even if several threads arrive together, and lives
// until the program ends. Pointers from its lookups can therefore be kept.
const RestSchema& RestSchema::standard()
{
    // The type texts also steer behaviour: "jsonb" makes RestColumn::isJson() true and a trailing
    // "[]" makes isArray() true, which here holds for entity_ids alone. Literals split over
    // several lines need their comma and blank inside the quotes. A procedure is its name followed
    // by its name and type pairs.
    static const RestSchema schema(
        {
            tableOf("profiles", "id uuid, display_name text, locale text, timezone text, dock_side text, "
                                "settings jsonb, analytics_opt_in boolean, onboarding_done boolean, "
                                "field_clock jsonb, created_at timestamptz"),
            tableOf("clients", "id uuid, owner_id uuid, name text, color text, notes text, sort_key text, "
                               "archived_at timestamptz, deleted_at timestamptz, field_clock jsonb, "
                               "server_seq bigint, created_at timestamptz"),
            tableOf("projects",
                    "id uuid, owner_id uuid, name text, color text, target_date date, "
                    "status_override text, template_key text, client_id uuid, archived_at timestamptz, "
                    "deleted_at timestamptz, field_clock jsonb, server_seq bigint, created_at timestamptz"),
            tableOf("milestones",
                    "id uuid, project_id uuid, title text, due_date date, done_at timestamptz, "
                    "sort_key text, deleted_at timestamptz, field_clock jsonb, server_seq bigint, "
                    "created_at timestamptz"),
            tableOf("lists",
                    "id uuid, owner_id uuid, name text, sort_key text, client_id uuid, "
                    "deleted_at timestamptz, field_clock jsonb, server_seq bigint, created_at timestamptz"),
            tableOf("tasks",
                    "id uuid, created_by uuid, assignee_id uuid, project_id uuid, list_id uuid, "
                    "parent_task_id uuid, title text, notes text, status text, priority integer, "
                    "due_date date, due_time time, duration_min integer, recurrence_rule text, source text, "
                    "sort_key text, completed_at timestamptz, recurrence_origin_id uuid, "
                    "created_at timestamptz, deleted_at timestamptz, field_clock jsonb, server_seq bigint"),
            tableOf("time_entries", "id uuid, user_id uuid, task_id uuid, started_at timestamptz, "
                                    "ended_at timestamptz, deleted_at timestamptz, field_clock jsonb, "
                                    "server_seq bigint, created_at timestamptz"),
            // Sharing: exactly the columns the program reads and filters on. What else these
            // tables hold (who invited or shared, the recipient of a notification) stays in the
            // database.
            tableOf("project_members", "project_id uuid, user_id uuid, role text"),
            tableOf("client_members", "client_id uuid, user_id uuid, role text"),
            tableOf("public_profiles", "id uuid, display_name text"),
            tableOf("project_invites", "id uuid, project_id uuid, client_id uuid, email text, role text, "
                                       "expires_at timestamptz, created_at timestamptz, accepted_at timestamptz"),
            tableOf("share_links", "id uuid, entity_id uuid, token text, expires_at timestamptz, "
                                   "revoked_at timestamptz, created_at timestamptz"),
            tableOf("notifications", "id uuid, kind text, payload jsonb, read_at timestamptz, created_at timestamptz"),
            tableOf("integrations",
                    "id uuid, user_id uuid, provider text, status text, account_email text, "
                    "last_sync_at timestamptz, last_error text, tasks_config jsonb, settings jsonb, "
                    "created_at timestamptz"),
            tableOf("calendar_events",
                    "id uuid, user_id uuid, integration_id uuid, calendar_id text, "
                    "calendar_name text, external_id text, title text, starts_at timestamptz, "
                    "ends_at timestamptz, all_day boolean, start_date date, end_date date, "
                    "busy boolean, location text, meeting_url text, html_link text"),
            tableOf("account_deletions", "user_id uuid, requested_at timestamptz, due_at timestamptz"),
            // The history of a task; others' entries are visible too, so a mutation's inverse
            // and its client id are not.
            tableOf("action_log", "id bigint, user_id uuid, actor text, action text, payload jsonb, "
                                  "entity_ids uuid[], created_at timestamptz, undone_at timestamptz"),
        },
        {
            {QStringLiteral("apply_mutations"), {{QStringLiteral("batch"), "jsonb"}}},
            {QStringLiteral("project_time_totals"), {{QStringLiteral("p_project"), "uuid"}}},
        });
    return schema;
}

} // namespace kelu::backend
