-- Who may see and change what. Row-level security decides every read and write of the API
-- roles; the table grants below only open the columns that clients write at all.
--
-- Sharing: a client or project has members with a role (owner, editor, viewer). A client's
-- members also reach the client's projects and lists; a project's members reach its
-- milestones and tasks. Viewers read only.
--
-- The can_* helpers run as the table owner (security definer) so that policies can consult
-- other tables without those tables' policies recursing into each other. Each derives the
-- caller from auth.uid() itself, so callers cannot ask about anyone else.

create function public.can_read_client(p_client_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.clients c
    where c.id = p_client_id
      and (c.owner_id = auth.uid()
           or exists (select 1 from public.client_members m
                      where m.client_id = c.id and m.user_id = auth.uid()))
  )
$$;

create function public.can_write_client(p_client_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.clients c
    where c.id = p_client_id
      and (c.owner_id = auth.uid()
           or exists (select 1 from public.client_members m
                      where m.client_id = c.id and m.user_id = auth.uid()
                        and m.role in ('owner', 'editor')))
  )
$$;

create function public.can_read_project(p_project_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.projects p
    where p.id = p_project_id
      and (p.owner_id = auth.uid()
           or exists (select 1 from public.project_members m
                      where m.project_id = p.id and m.user_id = auth.uid())
           or public.can_read_client(p.client_id))
  )
$$;

create function public.can_write_project(p_project_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.projects p
    where p.id = p_project_id
      and (p.owner_id = auth.uid()
           or exists (select 1 from public.project_members m
                      where m.project_id = p.id and m.user_id = auth.uid()
                        and m.role in ('owner', 'editor'))
           or public.can_write_client(p.client_id))
  )
$$;

create function public.can_read_list(p_list_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.lists l
    where l.id = p_list_id
      and (l.owner_id = auth.uid() or public.can_read_client(l.client_id))
  )
$$;

create function public.can_write_list(p_list_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.lists l
    where l.id = p_list_id
      and (l.owner_id = auth.uid() or public.can_write_client(l.client_id))
  )
$$;

-- Whether a row exists at all, seen or not. apply_mutations needs this to tell "unknown row"
-- (an insert creates it) from "someone else's row" (permission denied). It answers nothing
-- but existence, and only for the tables that mutations address by id.
create function public.row_exists(p_table text, p_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  found boolean;
begin
  if auth.uid() is null then
    return false;
  end if;
  if p_table is null or p_table not in ('profiles', 'clients', 'projects', 'milestones', 'lists',
                                        'tasks', 'time_entries', 'project_invites', 'share_links',
                                        'notifications', 'integrations') then
    raise exception 'row_exists: table % is not addressable', p_table using errcode = '22023';
  end if;
  execute format('select exists (select 1 from public.%I where id = $1)', p_table)
    into found using p_id;
  return found;
end
$$;

-- Whether the caller owns the sharing target (exactly one of the two ids is given): only the
-- owner manages members and invitations.
create function private.owns_share_target(p_project_id uuid, p_client_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select case
    when p_project_id is not null then
      exists (select 1 from public.projects p where p.id = p_project_id and p.owner_id = auth.uid())
    when p_client_id is not null then
      exists (select 1 from public.clients c where c.id = p_client_id and c.owner_id = auth.uid())
    else false
  end
$$;

revoke all on function public.can_read_client(uuid), public.can_write_client(uuid),
  public.can_read_project(uuid), public.can_write_project(uuid), public.can_read_list(uuid),
  public.can_write_list(uuid), public.row_exists(text, uuid),
  private.owns_share_target(uuid, uuid)
  from public, anon;
grant execute on function public.can_read_client(uuid), public.can_write_client(uuid),
  public.can_read_project(uuid), public.can_write_project(uuid), public.can_read_list(uuid),
  public.can_write_list(uuid), public.row_exists(text, uuid),
  private.owns_share_target(uuid, uuid)
  to authenticated, service_role;
grant usage on schema private to authenticated, service_role;

-- Row-level security on every table. The owner of the tables (the migration role) keeps
-- its bypass where security-definer code (the helpers above, the triggers, the
-- public_profiles view) must see every row; tables that no such code reads are forced, so
-- that even the owner sees them only through the policies.
do $$
declare
  t text;
begin
  foreach t in array array['profiles', 'clients', 'projects', 'milestones', 'lists', 'tasks',
                           'time_entries', 'project_members', 'client_members', 'project_invites',
                           'share_links', 'notifications', 'integrations', 'calendar_events',
                           'account_deletions', 'action_log'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from public, anon, authenticated', t);
    execute format('grant all on table public.%I to service_role', t);
  end loop;
  foreach t in array array['calendar_events', 'account_deletions', 'action_log'] loop
    execute format('alter table public.%I force row level security', t);
  end loop;
end
$$;

-- The sequences are the backend's: a client that could set server_seq_seq back would make
-- pulls miss changes. Triggers and identity columns draw from them without these grants.
revoke all on sequence public.server_seq_seq, public.action_log_id_seq from public, anon, authenticated;
grant usage, select on sequence public.server_seq_seq, public.action_log_id_seq to service_role;

-- profiles: one's own, created by the backend, never deleted by clients.
create policy profiles_select on public.profiles for select to authenticated
  using (id = (select auth.uid()));
create policy profiles_update on public.profiles for update to authenticated
  using (id = (select auth.uid()));
grant select on public.profiles to authenticated;
grant update (display_name, locale, timezone, dock_side, settings, analytics_opt_in,
              onboarding_done, field_clock)
  on public.profiles to authenticated;

-- clients: read by the owner and every member, written by the owner and editors. Deletion is
-- soft (deleted_at), so clients never delete rows. An UPDATE policy without WITH CHECK
-- checks the new row with the same expression.
create policy clients_select on public.clients for select to authenticated
  using (owner_id = (select auth.uid()) or public.can_read_client(id));
create policy clients_insert on public.clients for insert to authenticated
  with check (owner_id = (select auth.uid()));
create policy clients_update on public.clients for update to authenticated
  using (owner_id = (select auth.uid()) or public.can_write_client(id));
grant select on public.clients to authenticated;
grant insert (id, owner_id, name, color, notes, sort_key, archived_at, deleted_at, field_clock)
  on public.clients to authenticated;
grant update (name, color, notes, sort_key, archived_at, deleted_at, field_clock)
  on public.clients to authenticated;

-- projects: besides the owner and the project's members, the members of its client. The
-- update check looks at the new row: moving a project into a client needs write access to
-- that client unless one owns or edits the project itself.
create policy projects_select on public.projects for select to authenticated
  using (owner_id = (select auth.uid()) or public.can_read_project(id));
create policy projects_insert on public.projects for insert to authenticated
  with check (owner_id = (select auth.uid())
              and (client_id is null or public.can_write_client(client_id)));
create policy projects_update on public.projects for update to authenticated
  using (owner_id = (select auth.uid())
         or public.can_write_client(client_id)
         or exists (select 1 from public.project_members m
                    where m.project_id = projects.id and m.user_id = (select auth.uid())
                      and m.role in ('owner', 'editor')));
grant select on public.projects to authenticated;
grant insert (id, owner_id, name, color, target_date, status_override, template_key, client_id,
              archived_at, deleted_at, field_clock)
  on public.projects to authenticated;
grant update (name, color, target_date, status_override, template_key, client_id, archived_at,
              deleted_at, field_clock)
  on public.projects to authenticated;

-- milestones: as their project.
create policy milestones_select on public.milestones for select to authenticated
  using (public.can_read_project(project_id));
create policy milestones_insert on public.milestones for insert to authenticated
  with check (public.can_write_project(project_id));
create policy milestones_update on public.milestones for update to authenticated
  using (public.can_write_project(project_id));
grant select on public.milestones to authenticated;
grant insert (id, project_id, title, due_date, done_at, sort_key, deleted_at, field_clock)
  on public.milestones to authenticated;
grant update (project_id, title, due_date, done_at, sort_key, deleted_at, field_clock)
  on public.milestones to authenticated;

-- lists: the owner's, and shared through their client.
create policy lists_select on public.lists for select to authenticated
  using (owner_id = (select auth.uid()) or public.can_read_client(client_id));
create policy lists_insert on public.lists for insert to authenticated
  with check (owner_id = (select auth.uid())
              and (client_id is null or public.can_write_client(client_id)));
create policy lists_update on public.lists for update to authenticated
  using (owner_id = (select auth.uid()) or public.can_write_client(client_id));
grant select on public.lists to authenticated;
grant insert (id, owner_id, name, sort_key, client_id, deleted_at, field_clock)
  on public.lists to authenticated;
grant update (name, sort_key, client_id, deleted_at, field_clock)
  on public.lists to authenticated;

-- tasks: the writer and the assignee see a task; a task in a project or list is shared with
-- whoever reads that. Writing follows the container: the project, else the list, else the
-- task is private to its writer.
create policy tasks_select on public.tasks for select to authenticated
  using (created_by = (select auth.uid())
         or assignee_id = (select auth.uid())
         or public.can_read_project(project_id)
         or public.can_read_list(list_id));
create policy tasks_insert on public.tasks for insert to authenticated
  with check (created_by = (select auth.uid())
              and case
                    when project_id is not null then public.can_write_project(project_id)
                    when list_id is not null then public.can_write_list(list_id)
                    else true
                  end);
create policy tasks_update on public.tasks for update to authenticated
  using (case
           when project_id is not null then public.can_write_project(project_id)
           when list_id is not null then public.can_write_list(list_id)
           else created_by = (select auth.uid())
         end);
grant select on public.tasks to authenticated;
grant insert (id, created_by, assignee_id, project_id, list_id, parent_task_id, title, notes,
              status, priority, due_date, due_time, duration_min, recurrence_rule, source,
              sort_key, completed_at, recurrence_origin_id, deleted_at, field_clock)
  on public.tasks to authenticated;
grant update (assignee_id, project_id, list_id, parent_task_id, title, notes, status, priority,
              due_date, due_time, duration_min, recurrence_rule, source, sort_key, completed_at,
              recurrence_origin_id, deleted_at, field_clock)
  on public.tasks to authenticated;

-- time_entries: strictly one's own.
create policy time_entries_own on public.time_entries for all to authenticated
  using (user_id = (select auth.uid()));
grant select on public.time_entries to authenticated;
grant insert (id, user_id, task_id, started_at, ended_at, deleted_at, field_clock)
  on public.time_entries to authenticated;
grant update (task_id, started_at, ended_at, deleted_at, field_clock)
  on public.time_entries to authenticated;

-- Members: visible with the target (and to the member), managed by the target's owner. The
-- owner's own row is neither removed nor demoted, and nobody is made owner this way.
create policy project_members_select on public.project_members for select to authenticated
  using (user_id = (select auth.uid()) or public.can_read_project(project_id));
create policy project_members_insert on public.project_members for insert to authenticated
  with check (role <> 'owner' and private.owns_share_target(project_id, null));
create policy project_members_update on public.project_members for update to authenticated
  using (role <> 'owner' and private.owns_share_target(project_id, null));
create policy project_members_delete on public.project_members for delete to authenticated
  using (role <> 'owner' and private.owns_share_target(project_id, null));

create policy client_members_select on public.client_members for select to authenticated
  using (user_id = (select auth.uid()) or public.can_read_client(client_id));
create policy client_members_insert on public.client_members for insert to authenticated
  with check (role <> 'owner' and private.owns_share_target(null, client_id));
create policy client_members_update on public.client_members for update to authenticated
  using (role <> 'owner' and private.owns_share_target(null, client_id));
create policy client_members_delete on public.client_members for delete to authenticated
  using (role <> 'owner' and private.owns_share_target(null, client_id));

grant select, delete on public.project_members, public.client_members to authenticated;
grant insert (project_id, user_id, role), update (role) on public.project_members to authenticated;
grant insert (client_id, user_id, role), update (role) on public.client_members to authenticated;

-- Invitations: the target's owner only. The token's hash stays with the backend.
create policy project_invites_select on public.project_invites for select to authenticated
  using (private.owns_share_target(project_id, client_id));
create policy project_invites_insert on public.project_invites for insert to authenticated
  with check (invited_by = (select auth.uid()) and private.owns_share_target(project_id, client_id));
create policy project_invites_delete on public.project_invites for delete to authenticated
  using (private.owns_share_target(project_id, client_id));
grant select (id, project_id, client_id, email, role, invited_by, expires_at, created_at,
              accepted_at)
  on public.project_invites to authenticated;
grant insert (id, project_id, client_id, email, role), delete on public.project_invites to authenticated;

-- Status-page links: seen with the project, made and revoked by those who may write it. The
-- token is made by the backend.
create policy share_links_select on public.share_links for select to authenticated
  using (public.can_read_project(entity_id));
create policy share_links_insert on public.share_links for insert to authenticated
  with check (created_by = (select auth.uid()) and public.can_write_project(entity_id));
create policy share_links_update on public.share_links for update to authenticated
  using (public.can_write_project(entity_id));
grant select on public.share_links to authenticated;
grant insert (id, entity_type, entity_id, created_by), update (revoked_at)
  on public.share_links to authenticated;

-- One's own records, written by the backend; clients only mark notifications read,
-- configure or remove an integration, and log their applied mutations.
create policy notifications_own on public.notifications for select to authenticated
  using (user_id = (select auth.uid()));
create policy notifications_update on public.notifications for update to authenticated
  using (user_id = (select auth.uid()));
grant select, update (read_at) on public.notifications to authenticated;

create policy integrations_own on public.integrations for select to authenticated
  using (user_id = (select auth.uid()));
create policy integrations_update on public.integrations for update to authenticated
  using (user_id = (select auth.uid()));
create policy integrations_delete on public.integrations for delete to authenticated
  using (user_id = (select auth.uid()));
grant select, update (tasks_config), delete on public.integrations to authenticated;

create policy calendar_events_own on public.calendar_events for select to authenticated
  using (user_id = (select auth.uid()));
grant select on public.calendar_events to authenticated;

create policy account_deletions_own on public.account_deletions for select to authenticated
  using (user_id = (select auth.uid()));
grant select on public.account_deletions to authenticated;

create policy action_log_select on public.action_log for select to authenticated
  using (user_id = (select auth.uid()));
create policy action_log_insert on public.action_log for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy action_log_update on public.action_log for update to authenticated
  using (user_id = (select auth.uid()));
grant select, insert (user_id, actor, action, payload, inverse, entity_ids, client_id, undoes),
  update (undone_at)
  on public.action_log to authenticated;

-- The names of the people one works with: oneself and everyone who shares a project or a
-- client with the caller. The view reads past the profiles' own policy (it runs as its
-- owner), so its filter is the whole access rule; security_barrier keeps callers' filters
-- from being evaluated before it.
create view public.public_profiles with (security_barrier) as
  select p.id, p.display_name
  from public.profiles p
  where p.id = auth.uid()
     or exists (select 1
                from public.project_members mine
                join public.project_members theirs on theirs.project_id = mine.project_id
                where mine.user_id = auth.uid() and theirs.user_id = p.id)
     or exists (select 1
                from public.client_members mine
                join public.client_members theirs on theirs.client_id = mine.client_id
                where mine.user_id = auth.uid() and theirs.user_id = p.id);
revoke all on public.public_profiles from public, anon, authenticated;
grant select on public.public_profiles to authenticated, service_role;
