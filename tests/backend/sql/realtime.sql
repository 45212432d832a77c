-- The realtime feed: what the triggers announce on kelu_realtime, and who may learn of it.
begin;
\ir support/fixtures.psql
select plan(4);

-- Who may see an event: the owner of the rows, a viewer of the shared project, a stranger.
select pg_temp.new_user('olga@example.com') as olga, pg_temp.new_user('mark@example.com') as mark,
       pg_temp.new_user('sam@example.com') as sam \gset
select gen_random_uuid() as shared, gen_random_uuid() as left_project, gen_random_uuid() as client \gset
insert into public.clients (id, owner_id, name) values (:'client', :'olga', 'Acme');
insert into public.projects (id, owner_id, name) values (:'shared', :'olga', 'Shared'), (:'left_project', :'olga', 'Left');
insert into public.project_members (project_id, user_id, role)
  values (:'shared', :'mark', 'viewer'), (:'left_project', :'mark', 'viewer');
insert into public.tasks (id, created_by, title, project_id)
  values (gen_random_uuid(), :'olga', 'In shared', :'shared') returning id as shared_task \gset
insert into public.tasks (id, created_by, title) values (gen_random_uuid(), :'olga', 'Private')
  returning id as private_task \gset
insert into public.notifications (user_id, kind) values (:'mark', 'invite') returning id as note \gset
insert into public.time_entries (id, user_id, task_id, started_at)
  values (gen_random_uuid(), :'olga', :'private_task', now()) returning id as entry \gset

create temp table rt_cases (name text, event jsonb, expected text) on commit drop;
create function pg_temp.event_of(p_table text, p_type text, p_where text) returns jsonb
language plpgsql as $$
declare changed jsonb;
begin
  execute format('select to_jsonb(t) from public.%I t where %s', p_table, p_where) into changed;
  return private.realtime_event(p_table, p_type, changed);
end $$;
insert into rt_cases values
  ('shared project changed', pg_temp.event_of('projects', 'UPDATE', format('id = %L', :'shared')), 'owner,member'),
  ('task in the shared project added', pg_temp.event_of('tasks', 'INSERT', format('id = %L', :'shared_task')), 'owner,member'),
  ('private task changed', pg_temp.event_of('tasks', 'UPDATE', format('id = %L', :'private_task')), 'owner'),
  ('client changed', pg_temp.event_of('clients', 'UPDATE', format('id = %L', :'client')), 'owner'),
  ('member added', pg_temp.event_of('project_members', 'INSERT', format('project_id = %L and user_id = %L', :'shared', :'mark')), 'owner,member'),
  ('member removed', pg_temp.event_of('project_members', 'DELETE', format('project_id = %L and user_id = %L', :'left_project', :'mark')), 'owner,member'),
  ('notification for the member', pg_temp.event_of('notifications', 'INSERT', format('id = %L', :'note')), 'member'),
  ('owner''s time entry', pg_temp.event_of('time_entries', 'INSERT', format('id = %L', :'entry')), 'owner'),
  ('shared task deleted', pg_temp.event_of('tasks', 'DELETE', format('id = %L', :'shared_task')), 'owner,member'),
  ('private task deleted', pg_temp.event_of('tasks', 'DELETE', format('id = %L', :'private_task')), 'owner'),
  ('client deleted', pg_temp.event_of('clients', 'DELETE', format('id = %L', :'client')), 'owner'),
  ('a table outside the feed', jsonb_build_object('table', 'profiles', 'type', 'UPDATE', 'id', :'olga'), ''),
  ('a table name that is no table', jsonb_build_object('table', 'tasks; drop table public.tasks', 'type', 'INSERT', 'id', :'shared_task'), ''),
  ('an unknown type', pg_temp.event_of('tasks', 'TRUNCATE', format('id = %L', :'private_task')), ''),
  ('not an object', '"tasks"', '');

-- The member has left the second project since.
delete from public.project_members where project_id = :'left_project' and user_id = :'mark';

create function pg_temp.audience(p_event jsonb, p_users jsonb) returns text
language plpgsql as $$
declare
  who text;
  seen text[] := '{}';
begin
  foreach who in array array['owner', 'member', 'stranger'] loop
    perform pg_temp.act_as((p_users ->> who)::uuid);
    if public.realtime_visible(p_event) then
      seen := seen || who;
    end if;
  end loop;
  perform pg_temp.act_as_admin();
  return array_to_string(seen, ',');
end $$;

select is((select string_agg(format('%s: seen by "%s", want "%s"', name, got, expected), '; ')
             from (select name, expected,
                          pg_temp.audience(event, jsonb_build_object('owner', :'olga', 'member', :'mark', 'stranger', :'sam')) as got
                     from rt_cases) r
            where got <> expected),
          null, 'each event reaches exactly those allowed to see its row');

select event as shared_event from rt_cases where name = 'shared project changed' \gset
select set_config('role', 'authenticated', true);
select is(public.realtime_visible(:'shared_event'), false, 'without claims nobody sees anything');
select pg_temp.act_as_admin();

-- The real channel: a second connection listens while a third one commits changes.
create extension if not exists dblink;
select format('host=%s dbname=%s user=postgres', current_setting('unix_socket_directories'), current_database())
  as connstr \gset
select dblink_connect('rt_listener', :'connstr'), dblink_connect('rt_writer', :'connstr') \gset
select dblink_exec('rt_listener', 'listen kelu_realtime') \gset

select gen_random_uuid() as w_owner, gen_random_uuid() as w_member, gen_random_uuid() as w_client,
       gen_random_uuid() as w_project, gen_random_uuid() as w_task, gen_random_uuid() as w_entry \gset
create temp table rt_script (step serial, statement text) on commit drop;
insert into rt_script (statement) values
  (format('insert into auth.users (id, email) values (%L, %L), (%L, %L)',
          :'w_owner', 'rt-owner@example.com', :'w_member', 'rt-member@example.com')),
  (format('insert into public.clients (id, owner_id, name) values (%L, %L, %L)', :'w_client', :'w_owner', 'C')),
  (format('insert into public.projects (id, owner_id, name, client_id) values (%L, %L, %L, %L)',
          :'w_project', :'w_owner', 'P', :'w_client')),
  -- The assignee hears of the task (a notification); removing the member clears the
  -- assignment (a second update of the task).
  (format('insert into public.tasks (id, created_by, assignee_id, project_id, title) values (%L, %L, %L, %L, %L)',
          :'w_task', :'w_owner', :'w_member', :'w_project', 'T')),
  (format('update public.tasks set title = %L where id = %L', 'T2', :'w_task')),
  (format('insert into public.project_members (project_id, user_id, role) values (%L, %L, %L)', :'w_project', :'w_member', 'viewer')),
  (format('delete from public.project_members where project_id = %L and user_id = %L', :'w_project', :'w_member')),
  (format('insert into public.time_entries (id, user_id, task_id, started_at) values (%L, %L, %L, now())',
          :'w_entry', :'w_owner', :'w_task')),
  (format('delete from public.tasks where id = %L', :'w_task'));
do $$
declare s text;
begin
  for s in select statement from rt_script order by step loop
    perform dblink_exec('rt_writer', s);
  end loop;
end $$;

-- Notifications arrive shortly after each commit; wait for the expected number, at most ~10 s.
create function pg_temp.received(p_expected int) returns setof jsonb
language plpgsql as $$
declare
  got jsonb[] := '{}';
  payload text;
begin
  for i in 1..200 loop
    for payload in select extra from dblink_get_notify('rt_listener') where notify_name = 'kelu_realtime' loop
      got := got || payload::jsonb;
    end loop;
    exit when cardinality(got) >= p_expected;
    perform pg_sleep(0.05);
  end loop;
  return query select unnest(got);
end $$;
create temp table rt_received as select e from pg_temp.received(12) e;

-- A notification's id is made by the backend; it is compared without it.
select bag_eq(
  $$select e - 'commit_timestamp' - case when e ->> 'table' = 'notifications' then 'id' else '' end
      from rt_received$$,
  format($$values
    ('{"table": "clients", "type": "INSERT", "id": %1$s, "user_id": null, "owner_id": %2$s, "created_by": null, "project_id": null, "client_id": null}'::jsonb),
    ('{"table": "client_members", "type": "INSERT", "id": %1$s, "user_id": %2$s, "owner_id": null, "created_by": null, "project_id": null, "client_id": %1$s}'),
    ('{"table": "projects", "type": "INSERT", "id": %3$s, "user_id": null, "owner_id": %2$s, "created_by": null, "project_id": null, "client_id": %1$s}'),
    ('{"table": "project_members", "type": "INSERT", "id": %3$s, "user_id": %2$s, "owner_id": null, "created_by": null, "project_id": %3$s, "client_id": null}'),
    ('{"table": "tasks", "type": "INSERT", "id": %4$s, "user_id": null, "owner_id": null, "created_by": %2$s, "project_id": %3$s, "client_id": null}'),
    ('{"table": "notifications", "type": "INSERT", "user_id": %5$s, "owner_id": null, "created_by": null, "project_id": null, "client_id": null}'),
    ('{"table": "tasks", "type": "UPDATE", "id": %4$s, "user_id": null, "owner_id": null, "created_by": %2$s, "project_id": %3$s, "client_id": null}'),
    ('{"table": "project_members", "type": "INSERT", "id": %3$s, "user_id": %5$s, "owner_id": null, "created_by": null, "project_id": %3$s, "client_id": null}'),
    ('{"table": "project_members", "type": "DELETE", "id": %3$s, "user_id": %5$s, "owner_id": null, "created_by": null, "project_id": %3$s, "client_id": null}'),
    ('{"table": "tasks", "type": "UPDATE", "id": %4$s, "user_id": null, "owner_id": null, "created_by": %2$s, "project_id": %3$s, "client_id": null}'),
    ('{"table": "time_entries", "type": "INSERT", "id": %6$s, "user_id": %2$s, "owner_id": null, "created_by": null, "project_id": null, "client_id": null}'),
    ('{"table": "tasks", "type": "DELETE", "id": %4$s, "user_id": null, "owner_id": null, "created_by": %2$s, "project_id": %3$s, "client_id": null}')
  $$, to_json(:'w_client'::text), to_json(:'w_owner'::text), to_json(:'w_project'::text),
      to_json(:'w_task'::text), to_json(:'w_member'::text), to_json(:'w_entry'::text)),
  'every committed change of a realtime table is announced with its ids');
select is((select count(*)::int from rt_received
            where e ->> 'commit_timestamp' ~ '^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$'),
          12, 'each event carries its commit time as an ISO text in UTC');

-- Leave the shared database as it was.
select dblink_exec('rt_writer', format('delete from auth.users where id in (%L, %L)', :'w_owner', :'w_member')) \gset
select dblink_disconnect('rt_listener'), dblink_disconnect('rt_writer') \gset

select * from finish();
rollback;
