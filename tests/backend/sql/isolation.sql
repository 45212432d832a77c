-- A second user can neither see nor change the first user's rows, on any table, whether
-- through apply_mutations or through plain statements; anon gets nothing at all.
begin;
\ir support/fixtures.psql
select plan(14);

select pg_temp.new_user('alice@example.com') as alice, pg_temp.new_user('bob@example.com') as bob \gset
select gen_random_uuid() as client, gen_random_uuid() as project, gen_random_uuid() as milestone,
       gen_random_uuid() as list, gen_random_uuid() as task, gen_random_uuid() as entry,
       gen_random_uuid() as invite, gen_random_uuid() as link \gset

-- Alice's rows: one in every table.
select pg_temp.act_as(:'alice');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('clients', :'client', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Acme'), pg_temp.hlc(1)),
  pg_temp.op('projects', :'project', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Launch', 'client_id', :'client'), pg_temp.hlc(2)),
  pg_temp.op('milestones', :'milestone', 'insert', jsonb_build_object('project_id', :'project', 'title', 'Beta'), pg_temp.hlc(3)),
  pg_temp.op('lists', :'list', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Errands'), pg_temp.hlc(4)),
  pg_temp.op('tasks', :'task', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'Secret'), pg_temp.hlc(5)),
  pg_temp.op('time_entries', :'entry', 'insert', jsonb_build_object('user_id', :'alice', 'task_id', :'task', 'started_at', '2024-05-01T08:00:00Z'), pg_temp.hlc(6)),
  pg_temp.op('project_invites', :'invite', 'insert', jsonb_build_object('project_id', :'project', 'email', 'carol@example.com', 'role', 'viewer'), pg_temp.hlc(7)),
  pg_temp.op('share_links', :'link', 'insert', jsonb_build_object('entity_id', :'project', 'created_by', :'alice'), pg_temp.hlc(8))
)))) -> 0 ->> 'status', 'applied', 'Alice creates rows in every table she writes');

select pg_temp.act_as_admin();
insert into public.notifications (user_id, kind) values (:'alice', 'invite') returning id as notification \gset
insert into public.integrations (user_id, provider) values (:'alice', 'google') returning id as integration \gset
insert into public.calendar_events (user_id, integration_id, calendar_id, external_id, starts_at, ends_at)
  values (:'alice', :'integration', 'primary', 'e1', now(), now() + interval '1 hour');
insert into public.account_deletions (user_id, due_at) values (:'alice', now() + interval '7 days');

-- What each table shows of Alice's rows, for the current caller.
create function pg_temp.visible_of_alice(p_alice uuid) returns text
language plpgsql as $$
declare
  t text;
  n int;
  seen text := '';
begin
  foreach t in array array['profiles', 'clients', 'projects', 'milestones', 'lists', 'tasks',
                           'time_entries', 'project_members', 'client_members', 'project_invites',
                           'share_links', 'notifications', 'integrations', 'calendar_events',
                           'account_deletions', 'action_log', 'public_profiles'] loop
    execute format('select count(*) from public.%I', t) into n;
    if n > 0 then
      seen := seen || t || '=' || n || ' ';
    end if;
  end loop;
  return seen;
end $$;

select pg_temp.act_as(:'alice');
select is(pg_temp.visible_of_alice(:'alice'),
          'profiles=1 clients=1 projects=1 milestones=1 lists=1 tasks=1 time_entries=1 project_members=1 '
          'client_members=1 project_invites=1 share_links=1 notifications=1 integrations=1 '
          'calendar_events=1 account_deletions=1 action_log=1 public_profiles=1 ',
          'Alice sees her own rows');
select pg_temp.act_as(:'bob');
select is(pg_temp.visible_of_alice(:'alice'), 'profiles=1 public_profiles=1 ',
          'Bob sees nothing of Alice''s, only his own profile');

-- Every kind of change Bob might send for Alice's rows is refused as a permission failure.
create temp table foreign_ops (tbl text, id uuid, kind text, vals jsonb) on commit drop;
insert into foreign_ops
select t.tbl, t.id, k.kind, t.vals
  from (values ('profiles', :'alice'::uuid, '{"display_name": "pwned"}'::jsonb),
               ('clients', :'client'::uuid, '{"name": "pwned"}'),
               ('projects', :'project'::uuid, '{"name": "pwned"}'),
               ('milestones', :'milestone'::uuid, '{"title": "pwned"}'),
               ('lists', :'list'::uuid, '{"name": "pwned"}'),
               ('tasks', :'task'::uuid, '{"title": "pwned"}'),
               ('time_entries', :'entry'::uuid, '{"ended_at": "2024-05-01T09:00:00Z"}')) as t(tbl, id, vals)
 cross join (values ('insert'), ('update'), ('delete'), ('restore')) as k(kind)
 where not (t.tbl = 'profiles' and k.kind in ('delete', 'restore'));
insert into foreign_ops values
  ('project_invites', :'invite', 'delete', '{}'),
  ('share_links', :'link', 'update', jsonb_build_object('revoked_at', now())),
  ('notifications', :'notification', 'update', jsonb_build_object('read_at', now())),
  ('integrations', :'integration', 'update', '{"tasks_config": {"mode": "lists", "lists": []}}'),
  ('integrations', :'integration', 'delete', '{}'),
  ('project_members', :'project', 'delete', jsonb_build_object('user_id', :'alice')),
  ('project_members', :'project', 'update', jsonb_build_object('user_id', :'alice', 'role', 'viewer')),
  ('client_members', :'client', 'delete', jsonb_build_object('user_id', :'alice'));

select is((select string_agg(tbl || ' ' || kind || ': ' || outcome, '; ')
             from (select tbl, kind, pg_temp.outcome(pg_temp.send(tbl, id, kind, vals, pg_temp.hlc(9999))) as outcome
                     from foreign_ops) r
            where outcome <> 'rejected 42501'),
          null, 'every mutation of Alice''s rows by Bob is rejected with 42501');

-- Nor can Bob attach rows of his own to Alice's containers, or write in her name.
select is((select string_agg(tbl || ': ' || outcome, '; ')
             from (select tbl, pg_temp.outcome(pg_temp.send(tbl, gen_random_uuid(), 'insert', vals, pg_temp.hlc(9999))) as outcome
                     from (values ('projects', jsonb_build_object('owner_id', :'bob', 'name', 'X', 'client_id', :'client')),
                                  ('projects', jsonb_build_object('owner_id', :'alice', 'name', 'X')),
                                  ('clients', jsonb_build_object('owner_id', :'alice', 'name', 'X')),
                                  ('lists', jsonb_build_object('owner_id', :'bob', 'name', 'X', 'client_id', :'client')),
                                  ('milestones', jsonb_build_object('project_id', :'project', 'title', 'X')),
                                  ('tasks', jsonb_build_object('created_by', :'bob', 'title', 'X', 'project_id', :'project')),
                                  ('tasks', jsonb_build_object('created_by', :'bob', 'title', 'X', 'list_id', :'list')),
                                  ('tasks', jsonb_build_object('created_by', :'alice', 'title', 'X')),
                                  ('time_entries', jsonb_build_object('user_id', :'alice', 'task_id', :'task', 'started_at', '2024-05-01T08:00:00Z')),
                                  ('share_links', jsonb_build_object('entity_id', :'project', 'created_by', :'bob')),
                                  ('project_invites', jsonb_build_object('project_id', :'project', 'email', 'eve@example.com', 'role', 'editor')),
                                  ('project_invites', jsonb_build_object('client_id', :'client', 'email', 'eve@example.com', 'role', 'editor'))
                          ) as v(tbl, vals)) r
            where outcome <> 'rejected 42501'),
          null, 'Bob cannot insert into Alice''s project, client or list, nor in her name');

select is(pg_temp.outcome(pg_temp.send('project_members', :'project', 'update',
                                       jsonb_build_object('user_id', :'bob', 'role', 'editor'), pg_temp.hlc(9999))),
          'rejected 42501', 'Bob cannot make himself a member of Alice''s project');

-- Plain statements, as the gateway's table endpoints would run them, change nothing.
create function pg_temp.rows_changed(p_statement text) returns int
language plpgsql as $$
declare n int;
begin
  execute p_statement;
  get diagnostics n = row_count;
  return n;
end $$;

select is((select string_agg(stmt, '; ')
             from unnest(array[
               format('update public.profiles set display_name = %L where id = %L', 'x', :'alice'),
               format('update public.clients set name = %L where id = %L', 'x', :'client'),
               format('update public.projects set name = %L where id = %L', 'x', :'project'),
               format('update public.milestones set title = %L where id = %L', 'x', :'milestone'),
               format('update public.lists set name = %L where id = %L', 'x', :'list'),
               format('update public.tasks set title = %L where id = %L', 'x', :'task'),
               format('update public.time_entries set ended_at = now() where id = %L', :'entry'),
               format('update public.project_members set role = %L where project_id = %L', 'viewer', :'project'),
               format('delete from public.client_members where client_id = %L', :'client'),
               format('delete from public.project_invites where id = %L', :'invite'),
               format('update public.share_links set revoked_at = now() where id = %L', :'link'),
               format('update public.notifications set read_at = now() where id = %L', :'notification'),
               format('delete from public.integrations where id = %L', :'integration'),
               format('update public.action_log set undone_at = now() where user_id = %L', :'alice')
             ]) as stmt
            where pg_temp.rows_changed(stmt) <> 0),
          null, 'plain updates and deletes of Alice''s rows by Bob affect nothing');

select throws_ok(format('update public.tasks set created_by = %L where id = %L', :'bob', :'task'),
                 '42501', null, 'nobody rewrites who created a task');
select throws_ok(format('update public.projects set owner_id = %L where id = %L', :'bob', :'project'),
                 '42501', null, 'nobody takes over a project by rewriting its owner');
select throws_ok('update public.calendar_events set title = ''x''', '42501', null,
                 'calendar events are read-only for clients');

select pg_temp.act_as(:'alice');
select results_eq(
  $$select (select title from public.tasks), (select name from public.projects),
           (select revoked_at from public.share_links), (select count(*)::int from public.integrations),
           (select display_name from public.profiles)$$,
  $$values ('Secret'::text, 'Launch'::text, null::timestamptz, 1, 'alice'::text)$$,
  'Alice''s rows are as she left them');

-- anon holds no privilege on any data table, and no caller means no mutations.
select is((select string_agg(c.relname, ', ')
             from pg_class c join pg_namespace n on n.oid = c.relnamespace
            where n.nspname = 'public' and c.relkind in ('r', 'v')
              and c.relname not like '\_\_%' and c.relname not in ('pg_all_foreign_keys', 'tap_funky')
              and (has_table_privilege('anon', c.oid, 'select, insert, update, delete')
                   or has_any_column_privilege('anon', c.oid, 'select, insert, update'))),
          null, 'anon has no privilege on any data table');

select ok(not (has_sequence_privilege('authenticated', 'public.server_seq_seq', 'usage, select, update')
                or has_sequence_privilege('anon', 'public.server_seq_seq', 'usage, select, update')),
          'clients can neither draw from nor set the change sequence');

select pg_temp.act_as_admin();
select set_config('role', 'authenticated', true);
select throws_ok($$select public.apply_mutations('[]')$$, '42501', null,
                 'apply_mutations without a signed-in caller is refused');

select * from finish();
rollback;
