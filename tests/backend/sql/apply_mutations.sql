-- apply_mutations as a whole: batch shape, one result per mutation, all-or-nothing per
-- mutation, idempotency by client_id, input checks, the action log, undo, and the plain
-- writes of the online actions.
begin;
\ir support/fixtures.psql
select plan(25);

select pg_temp.new_user('ana@example.com') as ana, pg_temp.new_user('ben@example.com') as ben \gset
select gen_random_uuid() as m1, gen_random_uuid() as m2, gen_random_uuid() as m3,
       gen_random_uuid() as t1, gen_random_uuid() as t2, gen_random_uuid() as t3 \gset
select pg_temp.act_as(:'ana');

-- The batch must be a list.
select throws_ok(format('select public.apply_mutations(%L::jsonb)', b), '22023', null,
                 'a batch that is ' || b || ' is refused as a whole')
  from unnest(array['{"batch": []}', '"x"', 'null']) b;
select is(public.apply_mutations('[]'), '[]'::jsonb, 'an empty batch gives an empty list');

-- A mutation whose second op fails leaves nothing behind; the next mutation still applies.
select is(public.apply_mutations(jsonb_build_array(
            pg_temp.mutation(jsonb_build_array(
              pg_temp.op('tasks', :'t1', 'insert', '{"title": "first"}', pg_temp.hlc(10)),
              pg_temp.op('tasks', :'t2', 'insert', '{"title": "second", "priority": 9}', pg_temp.hlc(11))), :'m1'),
            pg_temp.mutation(jsonb_build_array(
              pg_temp.op('tasks', :'t3', 'insert', '{"title": "third"}', pg_temp.hlc(12))), :'m2'))),
          jsonb_build_array(
            jsonb_build_object('client_id', :'m1', 'status', 'rejected', 'code', '23514',
                               'message', 'new row for relation "tasks" violates check constraint "tasks_priority_check"'),
            jsonb_build_object('client_id', :'m2', 'status', 'applied')),
          'one result per mutation, in order; the failing one is rejected with its code and message');
select results_eq(
  $$select id::text from public.tasks order by title$$,
  format('values (%L)', :'t3'),
  'none of the rejected mutation''s operations stayed, the next one did');
select results_eq(
  $$select client_id::text from public.action_log$$,
  format('values (%L)', :'m2'),
  'only the applied mutation is logged');

-- Idempotency: a mutation that arrives again is a duplicate and is not applied again.
select pg_temp.act_as_admin();
update public.tasks set title = 'changed meanwhile' where id = :'t3';
select pg_temp.act_as(:'ana');
select is(public.apply_mutations(jsonb_build_array(
            pg_temp.mutation(jsonb_build_array(
              pg_temp.op('tasks', :'t3', 'insert', '{"title": "third"}', pg_temp.hlc(12))), :'m2'))) -> 0,
          jsonb_build_object('client_id', :'m2', 'status', 'duplicate'),
          'a mutation sent again is a duplicate');
select is((select title from public.tasks where id = :'t3'), 'changed meanwhile',
          'the duplicate changed nothing');
select is(public.apply_mutations(jsonb_build_array(
            pg_temp.mutation(jsonb_build_array(
              pg_temp.op('tasks', :'t3', 'update', '{"notes": "once"}', pg_temp.hlc(13))), :'m3'),
            pg_temp.mutation(jsonb_build_array(
              pg_temp.op('tasks', :'t3', 'update', '{"notes": "twice"}', pg_temp.hlc(14))), :'m3'))),
          jsonb_build_array(jsonb_build_object('client_id', :'m3', 'status', 'applied'),
                            jsonb_build_object('client_id', :'m3', 'status', 'duplicate')),
          'the same client_id twice in one batch: applied, then duplicate');
select is((select notes from public.tasks where id = :'t3'), 'once', 'only the first one counted');

-- A client_id that someone else already used (invisible to this caller) is a duplicate too:
-- the log's unique key decides, as it does when two requests race.
select gen_random_uuid() as taken \gset
select pg_temp.act_as(:'ben');
select is(pg_temp.outcome(public.apply_mutations(jsonb_build_array(pg_temp.mutation('[]', :'taken'))) -> 0),
          'applied', 'Ben logs a mutation');
select pg_temp.act_as(:'ana');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
            pg_temp.op('tasks', gen_random_uuid(), 'insert', '{"title": "late"}', pg_temp.hlc(15))), :'taken'))) -> 0,
          jsonb_build_object('client_id', :'taken', 'status', 'duplicate'),
          'a client_id already in the log is a duplicate even when the caller cannot see that row');
select is((select count(*)::int from public.tasks where title = 'late'), 0, '... and nothing of it is applied');

-- Malformed mutations and operations are rejected with 22023 (or the type error of the
-- value), one by one.
create temp table bad_input (name text, mutation jsonb, expected text) on commit drop;
insert into bad_input values
  ('a mutation that is not an object', '"oops"', 'rejected 22023'),
  ('no client_id', pg_temp.mutation('[]') - 'client_id', 'rejected 22023'),
  ('a client_id that is no UUID', pg_temp.mutation('[]') || '{"client_id": "abc"}', 'rejected 22023'),
  ('an unknown actor', pg_temp.mutation('[]', p_extra => '{"actor": "robot"}'), 'rejected 22023'),
  ('ops not a list', pg_temp.mutation('{}'), 'rejected 22023'),
  ('entity ids not UUIDs', pg_temp.mutation('[]', p_extra => '{"entity_ids": ["x"]}'), 'rejected 22023'),
  ('undoes not a UUID', pg_temp.mutation('[]', p_extra => '{"undoes": 5}'), 'rejected 22023'),
  ('an op that is not an object', pg_temp.mutation('[1]'), 'rejected 22023'),
  ('a table outside the list', pg_temp.mutation(jsonb_build_array(pg_temp.op('calendar_events', gen_random_uuid(), 'update', '{}', pg_temp.hlc(1)))), 'rejected 22023'),
  ('a schema-qualified table', pg_temp.mutation(jsonb_build_array(pg_temp.op('auth.users', gen_random_uuid(), 'update', '{}', pg_temp.hlc(1)))), 'rejected 22023'),
  ('an unknown kind', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'upsert', '{}', pg_temp.hlc(1)))), 'rejected 22023'),
  ('an id that is no UUID', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', null, 'insert', '{}', pg_temp.hlc(1)) || '{"id": "t-1"}')), 'rejected 22023'),
  ('a stamp with a short counter', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'insert', '{"title": "x"}', '1700000000000:1:dev1'))), 'rejected 22023'),
  ('a stamp with an upper-case device', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'insert', '{"title": "x"}', '1700000000000:0001:DEV1'))), 'rejected 22023'),
  ('a stamp with a 17-character device', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'insert', '{"title": "x"}', '1700000000000:0001:' || repeat('a', 17)))), 'rejected 22023'),
  ('values that are a list', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'insert', '[]', pg_temp.hlc(1)))), 'rejected 22023'),
  ('a value of the wrong type', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'insert', '{"title": "x", "due_date": "soon"}', pg_temp.hlc(1)))), 'rejected 22007'),
  ('a delete of a profile', pg_temp.mutation(jsonb_build_array(pg_temp.op('profiles', :'ana', 'delete', '{}', pg_temp.hlc(1)))), 'rejected 22023'),
  ('a restore of a member', pg_temp.mutation(jsonb_build_array(pg_temp.op('project_members', gen_random_uuid(), 'restore', jsonb_build_object('user_id', :'ana'), pg_temp.hlc(1)))), 'rejected 22023'),
  ('a member op without a user', pg_temp.mutation(jsonb_build_array(pg_temp.op('project_members', gen_random_uuid(), 'delete', '{}', pg_temp.hlc(1)))), 'rejected 22023'),
  ('a well-formed mutation', pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'delete', null, pg_temp.hlc(1)))), 'applied');
select is((select string_agg(format('%s: %s', name, got), '; ')
             from (select name, expected, pg_temp.outcome(public.apply_mutations(jsonb_build_array(mutation)) -> 0) as got
                     from bad_input) r
            where got <> expected),
          null, 'malformed input is rejected mutation by mutation');

-- The action log keeps what the client sent; an undo marks the original as undone, only the
-- caller's own.
select gen_random_uuid() as original, gen_random_uuid() as undo \gset
select is(pg_temp.outcome(public.apply_mutations(jsonb_build_array(
            jsonb_build_object('client_id', :'original', 'action', 'task.update', 'actor', 'ai',
                               'payload', jsonb_build_object('id', :'t3', 'title', 'AI'),
                               'inverse', jsonb_build_object('action', 'task.update', 'payload', jsonb_build_object('id', :'t3', 'title', 'third')),
                               'entity_ids', jsonb_build_array(:'t3'),
                               'ops', jsonb_build_array(pg_temp.op('tasks', :'t3', 'update', '{"title": "AI"}', pg_temp.hlc(20)))))) -> 0),
          'applied', 'an AI mutation applies');
select results_eq(
  format('select user_id::text, actor, action, payload, inverse, entity_ids, undone_at from public.action_log where client_id = %L', :'original'),
  format('values (%L, %L, %L, %L::jsonb, %L::jsonb, %L::uuid[], null::timestamptz)',
         :'ana', 'ai', 'task.update', jsonb_build_object('id', :'t3', 'title', 'AI'),
         jsonb_build_object('action', 'task.update', 'payload', jsonb_build_object('id', :'t3', 'title', 'third')),
         array[:'t3']::uuid[]),
  'the log row holds the caller, actor, action, payload, inverse and entity ids');

select pg_temp.act_as(:'ben');
select is(pg_temp.outcome(public.apply_mutations(jsonb_build_array(
            pg_temp.mutation('[]', p_extra => jsonb_build_object('undoes', :'original')))) -> 0),
          'applied', 'someone else''s undo applies as far as it goes');
select pg_temp.act_as(:'ana');
select is((select undone_at from public.action_log where client_id = :'original'), null,
          '... but does not mark Ana''s mutation undone');
select is(pg_temp.outcome(public.apply_mutations(jsonb_build_array(
            pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', :'t3', 'update', '{"title": "third"}', pg_temp.hlc(21))),
                             :'undo', jsonb_build_object('undoes', :'original')))) -> 0),
          'applied', 'Ana''s undo applies');
select results_eq(
  format('select undone_at is not null, (select undoes::text from public.action_log where client_id = %L), '
         '(select title from public.tasks where id = %L) from public.action_log where client_id = %L',
         :'undo', :'t3', :'original'),
  format('values (true, %L, %L)', :'original', 'third'),
  'the original is marked undone and the undo records what it undoes');

-- Online actions on one's own records: plain writes of the allowed columns only.
select pg_temp.act_as_admin();
insert into public.notifications (user_id, kind, payload) values (:'ana', 'invite', '{"name": "P"}')
  returning id as note \gset
insert into public.integrations (user_id, provider, settings) values (:'ana', 'google', '{"k": 1}')
  returning id as integration \gset
select pg_temp.act_as(:'ana');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
            pg_temp.op('notifications', :'note', 'update', '{"read_at": "2024-06-01T10:00:00.000Z", "kind": "task_assigned"}', pg_temp.hlc(30)),
            pg_temp.op('integrations', :'integration', 'update', '{"tasks_config": {"mode": "separate", "lists": []}, "settings": {}}', pg_temp.hlc(31))
          )))) -> 0 ->> 'status', 'applied', 'marking a notification read and configuring the integration apply');
select results_eq(
  format('select n.read_at, n.kind, i.tasks_config, i.settings from public.notifications n, public.integrations i '
         'where n.id = %L and i.id = %L', :'note', :'integration'),
  $$values ('2024-06-01T10:00:00Z'::timestamptz, 'invite'::text, '{"mode": "separate", "lists": []}'::jsonb, '{"k": 1}'::jsonb)$$,
  'only read_at and tasks_config were written');
select is(pg_temp.outcome(pg_temp.send('integrations', :'integration', 'delete', '{}', pg_temp.hlc(32))),
          'applied', 'disconnecting removes the integration');
select is((select count(*)::int from public.integrations), 0, '... which is gone');

select * from finish();
rollback;
