-- The realtime feed. Every change of a realtime table is announced on the channel
-- `kelu_realtime` with a small JSON event: which table and row, what happened, and the
-- columns that decide who may see it. The gateway listens, and before forwarding an event to
-- a subscriber asks realtime_visible() under that subscriber's claims. Events carry no row
-- data beyond those ids: clients only use them as a signal to pull.

create function private.is_realtime_table(p_table text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_table in ('tasks', 'projects', 'milestones', 'lists', 'clients', 'project_members',
                     'client_members', 'notifications', 'time_entries')
$$;

create function private.uuid_or_null(p_value jsonb) returns uuid
language sql immutable
set search_path = ''
as $$
  select case when private.is_uuid_text(p_value) then (p_value #>> '{}')::uuid end
$$;

-- The event for one changed row (its new version, or the old one for a delete). A member
-- row is announced under its project or client; `user_id` names the person a row belongs to
-- where a table has one.
create function private.realtime_event(p_table text, p_type text, p_row jsonb) returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object(
    'table', p_table,
    'type', p_type,
    'id', case p_table
            when 'project_members' then p_row -> 'project_id'
            when 'client_members' then p_row -> 'client_id'
            else p_row -> 'id'
          end,
    'user_id', case when p_table in ('project_members', 'client_members', 'notifications', 'time_entries')
                    then p_row -> 'user_id' end,
    'owner_id', p_row -> 'owner_id',
    'created_by', p_row -> 'created_by',
    'project_id', p_row -> 'project_id',
    'client_id', p_row -> 'client_id',
    'commit_timestamp', to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))
$$;

-- Runs as the table owner so that whichever role changed the row, the announcement goes out.
create function private.notify_realtime() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  changed jsonb;
begin
  if tg_op = 'DELETE' then
    changed := to_jsonb(old);
  else
    changed := to_jsonb(new);
  end if;
  perform pg_notify('kelu_realtime', private.realtime_event(tg_table_name, tg_op, changed)::text);
  return null;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['tasks', 'projects', 'milestones', 'lists', 'clients', 'project_members',
                           'client_members', 'notifications', 'time_entries'] loop
    execute format('create trigger notify_realtime after insert or update or delete on public.%I '
                   'for each row execute function private.notify_realtime()', t);
  end loop;
end
$$;

-- Whether the caller may learn of this event. A new or changed row: whether the caller sees
-- it now (for members: the target, or being the member). A deleted row can no longer be
-- looked up, so the ids the event carries decide.
create function public.realtime_visible(event jsonb) returns boolean
language plpgsql stable
security invoker
set search_path = ''
as $$
declare
  caller uuid := auth.uid();
  event_table text := event ->> 'table';
  row_id uuid := private.uuid_or_null(event -> 'id');
  member_id uuid := private.uuid_or_null(event -> 'user_id');
  visible boolean;
begin
  if caller is null or jsonb_typeof(event) is distinct from 'object'
     or not coalesce(private.is_realtime_table(event_table), false) then
    return false;
  end if;

  case event ->> 'type'
    when 'INSERT', 'UPDATE' then
      if event_table = 'project_members' then
        return member_id is not distinct from caller or public.can_read_project(row_id);
      elsif event_table = 'client_members' then
        return member_id is not distinct from caller or public.can_read_client(row_id);
      end if;
      execute format('select exists (select 1 from public.%I where id = $1)', event_table)
        into visible using row_id;
      return visible;
    when 'DELETE' then
      return coalesce(caller in (member_id,
                                 private.uuid_or_null(event -> 'owner_id'),
                                 private.uuid_or_null(event -> 'created_by')), false)
          or public.can_read_project(private.uuid_or_null(event -> 'project_id'))
          or public.can_read_client(private.uuid_or_null(event -> 'client_id'));
    else
      return false;
  end case;
end
$$;

revoke all on function public.realtime_visible(jsonb) from public, anon;
grant execute on function public.realtime_visible(jsonb) to authenticated, service_role;
grant execute on function private.is_realtime_table(text), private.uuid_or_null(jsonb),
  private.realtime_event(text, text, jsonb)
  to authenticated, service_role;
