-- Invitations, the online sharing actions by role, notifications, the shared history and the
-- status page's read.
begin;
\ir support/fixtures.psql
select plan(21);

select pg_temp.new_user('olga@example.com') as olga, pg_temp.new_user('ed@example.com') as ed,
       pg_temp.new_user('vic@example.com') as vic, pg_temp.new_user('nia@example.com') as nia,
       pg_temp.new_user('sam@example.com') as sam \gset
update public.profiles set display_name = 'Olga O.' where id = :'olga';
update public.profiles set display_name = 'Nia N.' where id = :'nia';
select gen_random_uuid() as project, gen_random_uuid() as other_project, gen_random_uuid() as task,
       gen_random_uuid() as other_task, gen_random_uuid() as link, gen_random_uuid() as client \gset
insert into public.projects (id, owner_id, name) values (:'project', :'olga', 'Launch'), (:'other_project', :'olga', 'Other');
insert into public.clients (id, owner_id, name) values (:'client', :'olga', 'Acme');
insert into public.project_members (project_id, user_id, role)
  values (:'project', :'ed', 'editor'), (:'project', :'vic', 'viewer'), (:'other_project', :'vic', 'viewer');

-- Creating invitations: only the owner, nobody twice, and at most the daily limit.
create function pg_temp.invite(p_who uuid, p_project uuid, p_client uuid, p_email text, p_limit int default 50)
returns jsonb
language plpgsql as $$
declare answer jsonb;
begin
  perform pg_temp.act_as(p_who);
  answer := private.invite_create(p_project, p_client, p_email, 'editor',
                                  encode(extensions.digest(gen_random_uuid()::text, 'sha256'), 'hex'), p_limit);
  perform pg_temp.act_as_admin();
  return answer;
end $$;
select is((select string_agg(format('%s: %s', k, coalesce(got, 'created')), '; ' order by k)
             from (select k, pg_temp.invite(who, p, c, email, lim) ->> 'error' as got, want
                     from (values ('a editor', :'ed'::uuid, :'project'::uuid, null::uuid, 'x1@example.com', 50, 'forbidden'),
                                  ('b viewer', :'vic', :'project', null, 'x2@example.com', 50, 'forbidden'),
                                  ('c stranger', :'sam', :'project', null, 'x3@example.com', 50, 'forbidden'),
                                  ('d unknown project', :'olga', gen_random_uuid(), null, 'x4@example.com', 50, 'forbidden'),
                                  ('e member', :'olga', :'project', null, 'ed@example.com', 50, 'already_member'),
                                  ('f owner herself', :'olga', :'project', null, 'olga@example.com', 50, 'already_member'),
                                  ('g both targets', :'olga', :'project', :'client', 'x5@example.com', 50, 'invalid_request'),
                                  ('h over the limit', :'olga', :'project', null, 'x6@example.com', 0, 'rate_limited')
                          ) as c(k, who, p, c, email, lim, want)) r
            where got is distinct from want),
          null, 'only the owner invites; members, the owner and a full day are refused with their codes');

select pg_temp.invite(:'olga', :'project', null, 'nia@example.com') ->> 'invite_id' as nia_invite \gset
select pg_temp.invite(:'olga', null, :'client', 'new@example.com') ->> 'invite_id' as new_invite \gset
select results_eq(
  $$select kind, payload from public.notifications where user_id = '$$ || :'nia' || $$'$$,
  format('values (%L, %L::jsonb)', 'invite',
         jsonb_build_object('invite_id', :'nia_invite', 'project_id', :'project', 'name', 'Launch', 'by_name', 'Olga O.')),
  'an invited account gets an invite notification naming the project and the inviter');
select results_eq(
  $$select expires_at between now() + interval '7 days' - interval '1 minute' and now() + interval '7 days',
           token_hash ~ '^[0-9a-f]{64}$', accepted_at is null
      from public.project_invites where id = '$$ || :'nia_invite' || $$'$$,
  $$values (true, true, true)$$, 'an invitation runs for 7 days and keeps only the token''s hash');

-- Accepting.
create function pg_temp.accept(p_who uuid, p_hash text, p_id uuid) returns jsonb
language plpgsql as $$
declare answer jsonb;
begin
  perform pg_temp.act_as(p_who);
  answer := private.invite_accept(p_hash, p_id);
  perform pg_temp.act_as_admin();
  return answer;
end $$;
select is(pg_temp.accept(:'sam', null, :'nia_invite') ->> 'error', 'invalid',
          'an invitation by id is only for the account of the invited address');
select is(pg_temp.accept(:'sam', repeat('0', 64), null) ->> 'error', 'invalid', 'an unknown token is invalid');
select is(pg_temp.accept(:'nia', null, :'nia_invite'),
          jsonb_build_object('project_id', :'project', 'client_id', null), 'the invited account accepts by id');
select results_eq(
  $$select (select role from public.project_members where project_id = '$$ || :'project' || $$' and user_id = '$$ || :'nia' || $$'),
           (select count(*)::int from public.notifications where user_id = '$$ || :'nia' || $$' and read_at is null),
           (select payload from public.notifications where user_id = '$$ || :'olga' || $$' and kind = 'invite_accepted')$$,
  format('values (%L, 0, %L::jsonb)', 'editor',
         jsonb_build_object('project_id', :'project', 'name', 'Launch', 'by_name', 'Nia N.')),
  'accepting adds the member with the invited role, reads the invite notification and tells the inviter');
select is(pg_temp.accept(:'nia', null, :'nia_invite') ->> 'error', 'used', 'an invitation is accepted once');
select token_hash as new_hash from public.project_invites where id = :'new_invite' \gset
update public.project_invites set expires_at = now() - interval '1 second' where id = :'new_invite';
select is(pg_temp.accept(:'sam', :'new_hash', null) ->> 'error', 'expired', 'an expired invitation is refused');
update public.project_invites set expires_at = now() + interval '1 day' where id = :'new_invite';
select is(pg_temp.accept(:'sam', :'new_hash', null),
          jsonb_build_object('project_id', null, 'client_id', :'client'),
          'whoever holds the link accepts by token, here into a client');

-- The online actions of sharing, by role. Each case runs as one user against fresh rows.
select pg_temp.invite(:'olga', :'project', null, 'pending@example.com') ->> 'invite_id' as pending \gset
insert into public.share_links (id, entity_id, created_by) values (:'link', :'project', :'olga');
insert into public.notifications (user_id, kind) values (:'vic', 'invite') returning id as vic_note \gset
create temp table action_cases (step serial, k text, who uuid, tbl text, id uuid, kind text, vals jsonb, want text) on commit drop;
insert into action_cases (k, who, tbl, id, kind, vals, want) values
  ('set_role by editor', :'ed', 'project_members', :'project', 'update', jsonb_build_object('user_id', :'vic', 'role', 'editor'), 'rejected 42501'),
  ('set_role by viewer', :'vic', 'project_members', :'project', 'update', jsonb_build_object('user_id', :'ed', 'role', 'viewer'), 'rejected 42501'),
  ('remove by editor', :'ed', 'project_members', :'project', 'delete', jsonb_build_object('user_id', :'vic'), 'rejected 42501'),
  ('cancel by editor', :'ed', 'project_invites', :'pending', 'delete', '{}', 'rejected 42501'),
  ('cancel by viewer', :'vic', 'project_invites', :'pending', 'delete', '{}', 'rejected 42501'),
  ('share by viewer', :'vic', 'share_links', gen_random_uuid(), 'insert', jsonb_build_object('entity_id', :'project', 'created_by', :'vic'), 'rejected 42501'),
  ('revoke by viewer', :'vic', 'share_links', :'link', 'update', '{"revoked_at": "2024-01-01T00:00:00Z"}', 'rejected 42501'),
  ('read another''s notification', :'ed', 'notifications', :'vic_note', 'update', '{"read_at": "2024-01-01T00:00:00Z"}', 'rejected 42501'),
  ('share by editor', :'ed', 'share_links', gen_random_uuid(), 'insert', jsonb_build_object('entity_id', :'project', 'created_by', :'ed'), 'applied'),
  ('revoke by editor', :'ed', 'share_links', :'link', 'update', '{"revoked_at": "2024-01-01T00:00:00Z"}', 'applied'),
  ('read own notification', :'vic', 'notifications', :'vic_note', 'update', '{"read_at": "2024-01-01T00:00:00Z"}', 'applied'),
  ('set_role by owner', :'olga', 'project_members', :'project', 'update', jsonb_build_object('user_id', :'vic', 'role', 'editor'), 'applied'),
  ('cancel by owner', :'olga', 'project_invites', :'pending', 'delete', '{}', 'applied');
create function pg_temp.action_mismatches() returns text
language plpgsql as $$
declare
  r record;
  got text;
  wrong text := '';
begin
  for r in select * from action_cases order by step loop
    perform pg_temp.act_as(r.who);
    got := pg_temp.outcome(pg_temp.send(r.tbl, r.id, r.kind, r.vals, pg_temp.hlc(1000)));
    if got <> r.want then
      wrong := wrong || r.k || ': ' || got || '; ';
    end if;
  end loop;
  perform pg_temp.act_as_admin();
  return wrong;
end $$;
select is(pg_temp.action_mismatches(), '',
          'owners manage roles and invitations, owners and editors share, each reads only their own notifications');

-- What each role reads of the sharing tables: invitations the owner, links owners and editors.
create function pg_temp.sharing_seen(p_user uuid) returns text
language plpgsql as $$
declare seen text;
begin
  perform pg_temp.act_as(p_user);
  select format('members=%s invites=%s links=%s notes=%s',
                (select count(*) from public.project_members where project_id = (select id from public.projects where name = 'Launch')),
                (select count(*) from public.project_invites),
                (select count(*) from public.share_links),
                (select count(*) from public.notifications)) into seen;
  perform pg_temp.act_as_admin();
  return seen;
end $$;
select results_eq(
  $$select pg_temp.sharing_seen(u) from unnest(array['$$ || :'olga' || $$', '$$ || :'ed' || $$', '$$ || :'nia' || $$', '$$ || :'sam' || $$']::uuid[]) with ordinality x(u, n) order by n$$,
  $$values ('members=4 invites=2 links=2 notes=2'), ('members=4 invites=0 links=2 notes=0'),
           ('members=4 invites=0 links=2 notes=1'), ('members=0 invites=0 links=0 notes=0')$$,
  'members see the members; invitations only the owner; links owners and editors; notifications their own');
select is(pg_temp.sharing_seen(:'vic'), 'members=4 invites=0 links=2 notes=1',
          'the viewer made editor above now sees the links too');
update public.project_members set role = 'viewer' where project_id = :'project' and user_id = :'vic';
select is(pg_temp.sharing_seen(:'vic'), 'members=4 invites=0 links=0 notes=1', 'a viewer sees no links');

-- Assigning tells the assignee, unless it is oneself; removing a member clears their tasks.
select pg_temp.act_as(:'ed');
select pg_temp.send('tasks', :'task', 'insert', jsonb_build_object('created_by', :'ed', 'title', 'Write copy', 'project_id', :'project', 'notes', 'secret notes'), pg_temp.hlc(2000));
select pg_temp.send('tasks', :'task', 'update', jsonb_build_object('assignee_id', :'vic'), pg_temp.hlc(2001));
select pg_temp.send('tasks', :'task', 'update', jsonb_build_object('assignee_id', :'vic'), pg_temp.hlc(2002));
select pg_temp.send('tasks', :'task', 'update', jsonb_build_object('assignee_id', :'ed'), pg_temp.hlc(2003));
select pg_temp.send('tasks', :'task', 'update', jsonb_build_object('assignee_id', :'vic'), pg_temp.hlc(2004));
select pg_temp.act_as(:'olga');
select pg_temp.send('tasks', :'other_task', 'insert', jsonb_build_object('created_by', :'olga', 'title', 'Elsewhere', 'project_id', :'other_project', 'assignee_id', :'vic'), pg_temp.hlc(2005));
select pg_temp.act_as_admin();
select results_eq(
  $$select user_id::text, payload from public.notifications where kind = 'task_assigned' order by payload ->> 'name'$$,
  format('values (%L, %L::jsonb), (%L, %L::jsonb), (%L, %L::jsonb)',
         :'vic', jsonb_build_object('task_id', :'other_task', 'project_id', :'other_project', 'name', 'Elsewhere', 'by_name', 'Olga O.'),
         :'vic', jsonb_build_object('task_id', :'task', 'project_id', :'project', 'name', 'Write copy', 'by_name', 'ed'),
         :'vic', jsonb_build_object('task_id', :'task', 'project_id', :'project', 'name', 'Write copy', 'by_name', 'ed')),
  'each assignment to someone else notifies them once; taking a task oneself notifies nobody');
select pg_temp.act_as(:'olga');
select is(pg_temp.outcome(pg_temp.send('project_members', :'project', 'delete', jsonb_build_object('user_id', :'vic'), pg_temp.hlc(3000))),
          'applied', 'the owner removes the viewer');
select pg_temp.act_as_admin();
select results_eq(
  $$select title, assignee_id::text, (field_clock ->> 'assignee_id') like '%:server' from public.tasks order by title$$,
  format('values (%L, %L, false), (%L, null, true)', 'Elsewhere', :'vic', 'Write copy'),
  'removal clears the member''s assignments in that project only, stamped by the backend');

-- History: entries naming a task are read by those who see the task.
create function pg_temp.history_seen(p_user uuid) returns bigint
language plpgsql as $$
declare n bigint;
begin
  perform pg_temp.act_as(p_user);
  select count(*) into n from public.action_log where entity_ids @> array[(select id from public.tasks where title = 'Write copy')];
  perform pg_temp.act_as_admin();
  return n;
end $$;
insert into public.action_log (user_id, actor, action, payload, entity_ids)
  values (:'ed', 'user', 'task.update', '{}', array[:'task'::uuid]),
         (:'olga', 'user', 'task.complete', '{}', array[:'task'::uuid]);
select results_eq(
  $$select pg_temp.history_seen(u) from unnest(array['$$ || :'olga' || $$', '$$ || :'nia' || $$', '$$ || :'vic' || $$', '$$ || :'sam' || $$']::uuid[]) with ordinality x(u, n) order by n$$,
  $$values (2::bigint), (2::bigint), (0::bigint), (0::bigint)$$,
  'the owner and a member read every entry on the task; a removed member and a stranger none');

-- The status page's read: figures, milestones and open tasks, nothing personal.
select token as link_token from public.share_links where id <> :'link' limit 1 \gset
insert into public.milestones (id, project_id, title) values (gen_random_uuid(), :'project', 'Beta');
select is(public.share_status(:'link_token') - 'expires_at',
          jsonb_build_object('name', 'Launch', 'status', 'on_track', 'target_date', null, 'done', 0, 'total', 1,
                             'milestones', jsonb_build_array(jsonb_build_object('title', 'Beta', 'due_date', null, 'done', false)),
                             'open_tasks', jsonb_build_array(jsonb_build_object('title', 'Write copy', 'status', 'todo', 'due_date', null))),
          'a live link answers the project''s name, status, figures, milestones and open tasks only');
select token as revoked_token from public.share_links where id = :'link' \gset
select is(array[public.share_status(:'revoked_token'), public.share_status(repeat('a', 64)), public.share_status('x'' or 1=1')],
          array[null, null, null]::jsonb[], 'a revoked, unknown or malformed token answers nothing');
update public.share_links set expires_at = now() - interval '1 second' where token = :'link_token';
select is(public.share_status(:'link_token'), null, 'an expired link answers nothing');

select * from finish();
rollback;
