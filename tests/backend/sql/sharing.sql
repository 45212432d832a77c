-- Shared projects and clients: viewers read, editors write (and see the status links), only the owner manages members
-- and invitations; the names of co-workers are visible, nobody else's.
begin;
\ir support/fixtures.psql
select plan(23);

select pg_temp.new_user('alice@example.com') as alice, pg_temp.new_user('bob@example.com') as bob,
       pg_temp.new_user('carol@example.com') as carol, pg_temp.new_user('dave@example.com') as dave,
       pg_temp.new_user('erin@example.com') as erin, pg_temp.new_user('frank@example.com') as frank \gset
select gen_random_uuid() as project, gen_random_uuid() as milestone, gen_random_uuid() as task,
       gen_random_uuid() as client, gen_random_uuid() as list, gen_random_uuid() as client_project,
       gen_random_uuid() as list_task, gen_random_uuid() as private_task, gen_random_uuid() as link \gset

-- Alice owns a project with a milestone and a task, and a client with a list, a project and
-- a task in the list; a private task of hers is assigned to Frank.
select pg_temp.act_as(:'alice');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('projects', :'project', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Launch'), pg_temp.hlc(1)),
  pg_temp.op('milestones', :'milestone', 'insert', jsonb_build_object('project_id', :'project', 'title', 'Beta'), pg_temp.hlc(2)),
  pg_temp.op('tasks', :'task', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'Plan', 'project_id', :'project'), pg_temp.hlc(3)),
  pg_temp.op('clients', :'client', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Acme'), pg_temp.hlc(4)),
  pg_temp.op('lists', :'list', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Acme list', 'client_id', :'client'), pg_temp.hlc(5)),
  pg_temp.op('projects', :'client_project', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'Site', 'client_id', :'client'), pg_temp.hlc(6)),
  pg_temp.op('tasks', :'list_task', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'Call', 'list_id', :'list'), pg_temp.hlc(7)),
  pg_temp.op('tasks', :'private_task', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'For Frank', 'assignee_id', :'frank'), pg_temp.hlc(8)),
  pg_temp.op('share_links', :'link', 'insert', jsonb_build_object('entity_id', :'project', 'created_by', :'alice'), pg_temp.hlc(9))
)))) -> 0 ->> 'status', 'applied', 'Alice sets up her project and client');

select results_eq(
  $$select user_id::text, role from public.project_members union all
    select user_id::text, role from public.client_members$$,
  format('values (%L, %L), (%L, %L), (%L, %L)', :'alice', 'owner', :'alice', 'owner', :'alice', 'owner'),
  'the owner of each project and client is its owner member');

-- Bob and Carol are viewer and editor of the project; Dave and Erin of the client.
select pg_temp.act_as_admin();
insert into public.project_members (project_id, user_id, role)
  values (:'project', :'bob', 'viewer'), (:'project', :'carol', 'editor');
insert into public.client_members (client_id, user_id, role)
  values (:'client', :'dave', 'viewer'), (:'client', :'erin', 'editor');

-- What a user sees of Alice's shared rows, as "table=count" for the non-empty ones.
create function pg_temp.shared_seen() returns text
language plpgsql as $$
declare
  t text;
  n int;
  seen text := '';
begin
  foreach t in array array['clients', 'projects', 'milestones', 'lists', 'tasks', 'share_links'] loop
    execute format('select count(*) from public.%I', t) into n;
    if n > 0 then
      seen := seen || t || '=' || n || ' ';
    end if;
  end loop;
  return seen;
end $$;

create temp table seen_by (who text, expected text) on commit drop;
insert into seen_by values
  (:'bob', 'projects=1 milestones=1 tasks=1 '),
  (:'carol', 'projects=1 milestones=1 tasks=1 share_links=1 '),
  (:'dave', 'clients=1 projects=1 lists=1 tasks=1 '),
  (:'erin', 'clients=1 projects=1 lists=1 tasks=1 '),
  (:'frank', 'tasks=1 ');
create function pg_temp.seen_mismatches() returns text
language plpgsql as $$
declare
  r record;
  got text;
  wrong text := '';
begin
  for r in select * from seen_by loop
    perform pg_temp.act_as(r.who::uuid);
    got := pg_temp.shared_seen();
    if got <> r.expected then
      wrong := wrong || r.who || ' saw ' || got || '; ';
    end if;
  end loop;
  return wrong;
end $$;
select is(pg_temp.seen_mismatches(), '',
          'members see what is shared with them: project members the project, client members the client, the assignee the task');

-- Viewers read only.
create temp table viewer_ops (who uuid, tbl text, id uuid, vals jsonb) on commit drop;
insert into viewer_ops values
  (:'bob', 'tasks', :'task', '{"title": "viewer edit"}'),
  (:'bob', 'milestones', :'milestone', '{"title": "viewer edit"}'),
  (:'bob', 'projects', :'project', '{"name": "viewer edit"}'),
  (:'dave', 'lists', :'list', '{"name": "viewer edit"}'),
  (:'dave', 'clients', :'client', '{"name": "viewer edit"}'),
  (:'dave', 'projects', :'client_project', '{"name": "viewer edit"}'),
  (:'dave', 'tasks', :'list_task', '{"title": "viewer edit"}'),
  (:'frank', 'tasks', :'private_task', '{"title": "assignee edit"}');
create function pg_temp.viewer_outcomes() returns text
language plpgsql as $$
declare
  r record;
  got text;
  wrong text := '';
begin
  for r in select * from viewer_ops loop
    perform pg_temp.act_as(r.who);
    got := pg_temp.outcome(pg_temp.send(r.tbl, r.id, 'update', r.vals, pg_temp.hlc(100)));
    if got <> 'rejected 42501' then
      wrong := wrong || r.tbl || ': ' || got || '; ';
    end if;
  end loop;
  return wrong;
end $$;
select is(pg_temp.viewer_outcomes(), '', 'viewers (and a mere assignee) cannot change shared rows');

select pg_temp.act_as(:'bob');
select is(pg_temp.outcome(pg_temp.send('tasks', gen_random_uuid(), 'insert',
            jsonb_build_object('created_by', :'bob', 'title', 'X', 'project_id', :'project'), pg_temp.hlc(100))),
          'rejected 42501', 'a viewer cannot add tasks to the project');
select is(pg_temp.outcome(pg_temp.send('share_links', gen_random_uuid(), 'insert',
            jsonb_build_object('entity_id', :'project', 'created_by', :'bob'), pg_temp.hlc(100))),
          'rejected 42501', 'a viewer cannot publish a status page');
select is((select count(*)::int from public.project_invites), 0, 'a viewer sees no invitations');

-- Editors write.
select pg_temp.act_as(:'carol');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('tasks', :'task', 'update', '{"title": "Plan v2", "status": "doing"}', pg_temp.hlc(200)),
  pg_temp.op('projects', :'project', 'update', '{"name": "Launch v2"}', pg_temp.hlc(201)),
  pg_temp.op('milestones', :'milestone', 'update', '{"title": "Beta v2"}', pg_temp.hlc(202)),
  pg_temp.op('tasks', gen_random_uuid(), 'insert', jsonb_build_object('created_by', :'carol', 'title', 'Carol''s', 'project_id', :'project'), pg_temp.hlc(203)),
  pg_temp.op('milestones', gen_random_uuid(), 'insert', jsonb_build_object('project_id', :'project', 'title', 'GA'), pg_temp.hlc(204)),
  pg_temp.op('share_links', :'link', 'update', jsonb_build_object('revoked_at', '2024-06-01T00:00:00Z'), pg_temp.hlc(205))
)))) -> 0 ->> 'status', 'applied', 'a project editor edits and adds tasks and milestones and revokes a link');
select results_eq(
  $$select (select title from public.tasks where id = '$$ || :'task' || $$'),
           (select name from public.projects where id = '$$ || :'project' || $$'),
           (select count(*)::int from public.tasks where project_id = '$$ || :'project' || $$'),
           (select revoked_at is not null from public.share_links)$$,
  $$values ('Plan v2'::text, 'Launch v2'::text, 2, true)$$,
  'the editor''s changes are stored');

select pg_temp.act_as(:'erin');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('lists', :'list', 'update', '{"name": "Renamed"}', pg_temp.hlc(300)),
  pg_temp.op('projects', :'client_project', 'update', '{"status_override": "at_risk"}', pg_temp.hlc(301)),
  pg_temp.op('tasks', :'list_task', 'update', '{"priority": 3}', pg_temp.hlc(302)),
  pg_temp.op('tasks', gen_random_uuid(), 'insert', jsonb_build_object('created_by', :'erin', 'title', 'In list', 'list_id', :'list'), pg_temp.hlc(303)),
  pg_temp.op('projects', gen_random_uuid(), 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'Erin''s', 'client_id', :'client'), pg_temp.hlc(304))
)))) -> 0 ->> 'status', 'applied', 'a client editor writes the client''s lists, projects and tasks');

-- Only the owner manages members; the owner's row stays.
select is(pg_temp.outcome(pg_temp.send('project_members', :'project', 'delete',
            jsonb_build_object('user_id', :'bob'), pg_temp.hlc(400))),
          'rejected 42501', 'an editor cannot remove members');
select pg_temp.act_as(:'carol');
select is(pg_temp.outcome(pg_temp.send('project_members', :'project', 'update',
            jsonb_build_object('user_id', :'bob', 'role', 'editor'), pg_temp.hlc(400))),
          'rejected 42501', 'an editor cannot change roles');

select pg_temp.act_as(:'alice');
select is(pg_temp.outcome(pg_temp.send('project_members', :'project', 'update',
            jsonb_build_object('user_id', :'bob', 'role', 'editor'), pg_temp.hlc(500))),
          'applied', 'the owner makes the viewer an editor');
select pg_temp.act_as(:'bob');
select is(pg_temp.outcome(pg_temp.send('tasks', :'task', 'update', '{"title": "Bob was here"}', pg_temp.hlc(501))),
          'applied', 'the new editor can write');

select pg_temp.act_as(:'alice');
select is(pg_temp.outcome(pg_temp.send('project_members', :'project', 'delete',
            jsonb_build_object('user_id', :'carol'), pg_temp.hlc(600))),
          'applied', 'the owner removes a member');
select pg_temp.act_as(:'carol');
select is(pg_temp.shared_seen(), 'tasks=1 ',
          'a removed member sees nothing of the project any more but the task she wrote');

select pg_temp.act_as(:'alice');
select is((select string_agg(k, '; ')
             from (select k, pg_temp.outcome(pg_temp.send(tbl, :'project', kind, vals, pg_temp.hlc(700))) as outcome
                     from (values ('demote owner', 'project_members', 'update', jsonb_build_object('user_id', :'alice', 'role', 'editor')),
                                  ('remove owner', 'project_members', 'delete', jsonb_build_object('user_id', :'alice')),
                                  ('second owner', 'project_members', 'update', jsonb_build_object('user_id', :'bob', 'role', 'owner'))
                          ) as c(k, tbl, kind, vals)) r
            where outcome <> 'rejected 42501'),
          null, 'the owner row is neither demoted nor removed, and nobody becomes a second owner');
select is(pg_temp.outcome(pg_temp.send('client_members', :'client', 'delete',
            jsonb_build_object('user_id', :'alice'), pg_temp.hlc(701))),
          'rejected 42501', 'the same holds for clients');

-- Invitations: the owner's business.
select gen_random_uuid() as invite \gset
select is(pg_temp.outcome(pg_temp.send('project_invites', :'invite', 'insert',
            jsonb_build_object('project_id', :'project', 'email', 'gina@example.com', 'role', 'viewer'), pg_temp.hlc(800))),
          'applied', 'the owner invites');
select results_eq(
  $$select email, role, invited_by::text, expires_at > now() + interval '13 days' from public.project_invites$$,
  format('values (%L, %L, %L, true)', 'gina@example.com', 'viewer', :'alice'),
  'the invitation records its inviter and runs for 14 days');
select pg_temp.act_as(:'bob');
select is((select count(*)::int from public.project_invites), 0, 'an editor does not see the invitations');
select pg_temp.act_as(:'alice');
select is(pg_temp.outcome(pg_temp.send('project_invites', :'invite', 'delete', '{}', pg_temp.hlc(801))),
          'applied', 'the owner withdraws the invitation');

-- Names: one's own and those of the people one shares something with.
create function pg_temp.names_seen(p_user uuid) returns text
language plpgsql as $$
declare names text;
begin
  perform pg_temp.act_as(p_user);
  select string_agg(display_name, ',' order by display_name) into names from public.public_profiles;
  return names;
end $$;
select results_eq(
  $$select pg_temp.names_seen(u) from unnest(array['$$ || :'alice' || $$', '$$ || :'bob' || $$',
                                                   '$$ || :'dave' || $$', '$$ || :'frank' || $$']::uuid[]) with ordinality as x(u, n) order by n$$,
  $$values ('alice,bob,dave,erin'), ('alice,bob'), ('alice,dave,erin'), ('frank')$$,
  'public_profiles shows oneself and the people sharing a project or client, nobody else');

select * from finish();
rollback;
