-- Sharing: invitations, notifications, status pages and the shared history.
--
-- - Invitations are made and accepted only through the gateway's functions project-invite and
--   invite-accept, which call private.invite_create and private.invite_accept as the caller.
--   The token travels in the mail; only its SHA-256 is stored. An invitation runs for 7 days
--   and is accepted once.
-- - Assigning a task to someone else tells that person (task_assigned); removing a member
--   from a project clears the member's assignments on the project's tasks.
-- - Status-page links (and with them their tokens) are seen by those who may publish them:
--   the project's owner and editors, not its viewers.
-- - The public status page reads one project through public.share_status(token), which
--   answers only what the page shows: no notes and no names.
-- - The history of a task: whoever sees a task sees the action-log entries that name it.

-- ---------------------------------------------------------------------------------------
-- Share links: owners and editors only.

drop policy share_links_select on public.share_links;
create policy share_links_select on public.share_links for select to authenticated
  using (public.can_write_project(entity_id));

-- ---------------------------------------------------------------------------------------
-- History: the caller's own entries, and those naming a task the caller sees. The ids of
-- the visible tasks are gathered once per statement (an init plan), so that the entries can
-- be found through the index on entity_ids.

create function private.visible_task_ids() returns uuid[]
language sql stable security definer
set search_path = ''
as $$
  select coalesce(array_agg(t.id), '{}')
  from public.tasks t
  where t.created_by = auth.uid()
     or t.assignee_id = auth.uid()
     or public.can_read_project(t.project_id)
     or public.can_read_list(t.list_id)
$$;
revoke all on function private.visible_task_ids() from public, anon;
grant execute on function private.visible_task_ids() to authenticated, service_role;

drop policy action_log_select on public.action_log;
create policy action_log_select on public.action_log for select to authenticated
  using (user_id = (select auth.uid())
         or entity_ids && (select private.visible_task_ids()));

-- ---------------------------------------------------------------------------------------
-- Display names as notifications carry them.

create function private.display_name(p_user_id uuid) returns text
language sql stable security definer
set search_path = ''
as $$
  select nullif(btrim(p.display_name), '') from public.profiles p where p.id = p_user_id
$$;

-- ---------------------------------------------------------------------------------------
-- task_assigned: the new assignee hears of it, unless they assigned the task themselves.

create function private.notify_task_assigned() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if new.assignee_id is null
     or new.deleted_at is not null
     or new.assignee_id is not distinct from auth.uid()
     or (tg_op = 'UPDATE' and new.assignee_id is not distinct from old.assignee_id)
     or not exists (select 1 from auth.users u where u.id = new.assignee_id) then
    return null;
  end if;
  insert into public.notifications (user_id, kind, payload)
  values (new.assignee_id, 'task_assigned',
          jsonb_strip_nulls(jsonb_build_object('task_id', new.id,
                                               'project_id', new.project_id,
                                               'name', new.title,
                                               'by_name', private.display_name(auth.uid()))));
  return null;
end
$$;

create trigger notify_task_assigned
  after insert or update of assignee_id on public.tasks
  for each row execute function private.notify_task_assigned();

-- ---------------------------------------------------------------------------------------
-- A removed project member is no longer responsible for any of the project's tasks. The
-- field's clock is moved on past its stored stamp, so that devices take the cleared value
-- in their next pull.

create function private.stamp_after(p_stored text) returns text
language sql stable
set search_path = ''
as $$
  select case
    when p_stored is null or p_stored collate "C" < now_stamp collate "C" then now_stamp
    else left(p_stored, 13) || ':9999:server'
  end
  from (select lpad(((extract(epoch from clock_timestamp()) * 1000)::bigint)::text, 13, '0')
               || ':0000:server' as now_stamp) n
$$;

create function private.clear_removed_member_assignments() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  update public.tasks t
     set assignee_id = null,
         field_clock = t.field_clock
                       || jsonb_build_object('assignee_id', private.stamp_after(t.field_clock ->> 'assignee_id'))
   where t.project_id = old.project_id
     and t.assignee_id = old.user_id;
  return null;
end
$$;

create trigger clear_removed_member_assignments
  after delete on public.project_members
  for each row execute function private.clear_removed_member_assignments();

revoke all on function private.display_name(uuid), private.stamp_after(text) from public, anon;
grant execute on function private.display_name(uuid), private.stamp_after(text)
  to authenticated, service_role;

-- ---------------------------------------------------------------------------------------
-- Invitations.

create index if not exists project_invites_invited_by_idx on public.project_invites (invited_by, created_at);

-- Creates an invitation as the caller. Answers {"invite_id", "name", "by_name"} or
-- {"error": code} with code forbidden (not the owner, or no such target), already_member or
-- rate_limited (more than p_daily_limit invitations by the caller in 24 hours). The e-mail
-- arrives normalised (lower case) from the gateway. An address with an account also gets an
-- `invite` notification.
create function private.invite_create(p_project_id uuid, p_client_id uuid, p_email text, p_role text,
                                      p_token_hash text, p_daily_limit integer)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  caller uuid := auth.uid();
  target_name text;
  invitee uuid;
  invite uuid;
  inviter_name text;
begin
  if caller is null or (p_project_id is null) = (p_client_id is null)
     or p_role is null or p_role not in ('editor', 'viewer') then
    return jsonb_build_object('error', 'invalid_request');
  end if;
  if not private.owns_share_target(p_project_id, p_client_id) then
    return jsonb_build_object('error', 'forbidden');
  end if;
  if p_project_id is not null then
    select p.name into target_name from public.projects p where p.id = p_project_id;
  else
    select c.name into target_name from public.clients c where c.id = p_client_id;
  end if;

  select u.id into invitee from auth.users u where u.email = p_email;
  if invitee is not null and (
       exists (select 1 from public.project_members m where m.project_id = p_project_id and m.user_id = invitee)
       or exists (select 1 from public.client_members m where m.client_id = p_client_id and m.user_id = invitee)) then
    return jsonb_build_object('error', 'already_member');
  end if;

  -- One inviter's invitations are counted one at a time, so that parallel requests cannot
  -- pass the limit together.
  perform pg_advisory_xact_lock(hashtextextended('invite:' || caller::text, 0));
  if (select count(*) from public.project_invites i
       where i.invited_by = caller and i.created_at > now() - interval '1 day') >= p_daily_limit then
    return jsonb_build_object('error', 'rate_limited');
  end if;

  insert into public.project_invites (project_id, client_id, email, role, invited_by, token_hash, expires_at)
  values (p_project_id, p_client_id, p_email, p_role, caller, p_token_hash, now() + interval '7 days')
  returning id into invite;

  inviter_name := private.display_name(caller);
  if invitee is not null then
    insert into public.notifications (user_id, kind, payload)
    values (invitee, 'invite',
            jsonb_strip_nulls(jsonb_build_object('invite_id', invite, 'project_id', p_project_id,
                                                 'client_id', p_client_id, 'name', target_name,
                                                 'by_name', inviter_name)));
  end if;
  return jsonb_strip_nulls(jsonb_build_object('invite_id', invite, 'name', target_name,
                                              'by_name', inviter_name));
end
$$;

-- Accepts an invitation as the caller, named by the hash of its token (anyone holding the
-- link) or by its id (only the account of the invited address). Answers {"project_id",
-- "client_id"} or {"error": code} with code invalid, used or expired. The invitation row is
-- locked first, so of two accepts at once the second finds it used.
create function private.invite_accept(p_token_hash text, p_invite_id uuid)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  caller uuid := auth.uid();
  invite public.project_invites;
  target_name text;
begin
  if caller is null or (p_token_hash is null) = (p_invite_id is null) then
    return jsonb_build_object('error', 'invalid');
  end if;
  if p_token_hash is not null then
    select * into invite from public.project_invites i where i.token_hash = p_token_hash for update;
  else
    select * into invite from public.project_invites i
     where i.id = p_invite_id
       and i.email = (select u.email from auth.users u where u.id = caller)
       for update;
  end if;
  if invite.id is null then
    return jsonb_build_object('error', 'invalid');
  end if;
  if invite.accepted_at is not null then
    return jsonb_build_object('error', 'used');
  end if;
  if invite.expires_at <= now() then
    return jsonb_build_object('error', 'expired');
  end if;

  -- A member keeps the higher role; the owner stays owner.
  if invite.project_id is not null then
    insert into public.project_members (project_id, user_id, role)
    values (invite.project_id, caller, invite.role)
    on conflict (project_id, user_id) do update set role = excluded.role
      where public.project_members.role = 'viewer';
    select p.name into target_name from public.projects p where p.id = invite.project_id;
  else
    insert into public.client_members (client_id, user_id, role)
    values (invite.client_id, caller, invite.role)
    on conflict (client_id, user_id) do update set role = excluded.role
      where public.client_members.role = 'viewer';
    select c.name into target_name from public.clients c where c.id = invite.client_id;
  end if;

  update public.project_invites set accepted_at = now() where id = invite.id;
  update public.notifications n set read_at = now()
   where n.user_id = caller and n.kind = 'invite' and n.read_at is null
     and n.payload ->> 'invite_id' = invite.id::text;
  if invite.invited_by is not null and invite.invited_by <> caller then
    insert into public.notifications (user_id, kind, payload)
    values (invite.invited_by, 'invite_accepted',
            jsonb_strip_nulls(jsonb_build_object('project_id', invite.project_id,
                                                 'client_id', invite.client_id,
                                                 'name', target_name,
                                                 'by_name', private.display_name(caller))));
  end if;
  return jsonb_build_object('project_id', invite.project_id, 'client_id', invite.client_id);
end
$$;

revoke all on function private.invite_create(uuid, uuid, text, text, text, integer),
  private.invite_accept(text, uuid) from public, anon;
grant execute on function private.invite_create(uuid, uuid, text, text, text, integer),
  private.invite_accept(text, uuid) to authenticated, service_role;

-- ---------------------------------------------------------------------------------------
-- The public status page of a share link: null for an unknown, revoked or expired link
-- (the page answers all three alike). The project's figures count its tasks that are not
-- deleted; the status is the override or the automatic one, for today in the owner's time
-- zone: critical when an open task is overdue by more than 2 days or the target date has
-- passed with open tasks, at risk when an open task is overdue or the target date is at most
-- 7 days away with less than 70 % done, else on track.

create function public.share_status(p_token text) returns jsonb
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  link public.share_links;
  project public.projects;
  today date;
  total integer;
  done integer;
  worst_overdue integer;
  status text;
begin
  if p_token is null or p_token !~ '^[0-9a-f]{64}$' then
    return null;
  end if;
  select * into link from public.share_links s
   where s.token = p_token and s.entity_type = 'project_status'
     and s.revoked_at is null and s.expires_at > now();
  if link.id is null then
    return null;
  end if;
  select * into project from public.projects p where p.id = link.entity_id and p.deleted_at is null;
  if project.id is null then
    return null;
  end if;

  select (now() at time zone coalesce((select pr.timezone from public.profiles pr where pr.id = project.owner_id),
                                      'UTC'))::date
    into today;
  select count(*), count(*) filter (where t.status = 'done'),
         coalesce(max(today - t.due_date) filter (where t.status <> 'done' and t.due_date is not null), 0)
    into total, done, worst_overdue
    from public.tasks t
   where t.project_id = project.id and t.deleted_at is null;

  status := coalesce(project.status_override,
    case
      when worst_overdue > 2 or (project.target_date < today and done < total) then 'critical'
      when worst_overdue >= 1 then 'at_risk'
      when project.target_date >= today and project.target_date - today <= 7
           and (total = 0 or done::numeric / total < 0.7) then 'at_risk'
      else 'on_track'
    end);

  return jsonb_build_object(
    'name', project.name,
    'status', status,
    'target_date', project.target_date,
    'done', done,
    'total', total,
    'expires_at', link.expires_at,
    'milestones', coalesce((select jsonb_agg(jsonb_build_object('title', m.title, 'due_date', m.due_date,
                                                                'done', m.done_at is not null)
                                             order by m.sort_key collate "C", m.id)
                              from public.milestones m
                             where m.project_id = project.id and m.deleted_at is null), '[]'),
    'open_tasks', coalesce((select jsonb_agg(jsonb_build_object('title', t.title, 'status', t.status,
                                                                'due_date', t.due_date)
                                             order by t.due_date nulls last, t.sort_key collate "C", t.id)
                              from public.tasks t
                             where t.project_id = project.id and t.deleted_at is null
                               and t.status <> 'done' and t.parent_task_id is null), '[]'));
end
$$;

revoke all on function public.share_status(text) from public;
grant execute on function public.share_status(text) to anon, authenticated, service_role;
