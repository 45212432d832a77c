-- New accounts get their profile; every change of a pulled row takes a higher server_seq.
begin;
\ir support/fixtures.psql
select plan(14);

select pg_temp.new_user('Max.Muster@Example.org') as max \gset

select results_eq(
  $$select display_name, locale, timezone, dock_side, settings, analytics_opt_in, onboarding_done,
           field_clock
      from public.profiles where id = '$$ || :'max' || $$'$$,
  $$values ('max.muster', 'de', 'Europe/Berlin', 'right', '{}'::jsonb, false, false, '{}'::jsonb)$$,
  'a new user gets a profile with the defaults, named after the local part of the address');
select is((select email from auth.users where id = :'max'), 'max.muster@example.org',
          'addresses are stored lower-cased');

-- One row in each pulled table, then a delete and a restore of each, through the mutation
-- path; the sequence number is read after every step.
select pg_temp.act_as(:'max');
create temp table seq_rows (ord serial, tbl text, id uuid, vals jsonb) on commit drop;
insert into seq_rows (tbl, id, vals) values
  ('clients', gen_random_uuid(), jsonb_build_object('owner_id', :'max', 'name', 'C')),
  ('projects', gen_random_uuid(), jsonb_build_object('owner_id', :'max', 'name', 'P')),
  ('lists', gen_random_uuid(), jsonb_build_object('owner_id', :'max', 'name', 'L')),
  ('tasks', gen_random_uuid(), jsonb_build_object('created_by', :'max', 'title', 'T')),
  ('time_entries', gen_random_uuid(),
   jsonb_build_object('user_id', :'max', 'task_id', gen_random_uuid(), 'started_at', '2024-05-01T08:00:00.000Z'));
insert into seq_rows (tbl, id, vals)
  select 'milestones', gen_random_uuid(), jsonb_build_object('project_id', id, 'title', 'M')
  from seq_rows where tbl = 'projects';

create temp table seq_seen (step serial, tbl text, seq bigint) on commit drop;
-- Sends one op of this kind for every row in order and records each row's server_seq after
-- it; returns the outcomes that were not "applied".
create function pg_temp.step_all(p_kind text, p_ms bigint) returns text
language plpgsql as $$
declare
  r record;
  outcome text;
  failures text := '';
  seq bigint;
begin
  for r in select * from seq_rows order by ord loop
    outcome := pg_temp.outcome(pg_temp.send(r.tbl, r.id, p_kind, r.vals, pg_temp.hlc(p_ms)));
    if outcome <> 'applied' then
      failures := failures || r.tbl || ': ' || outcome || '; ';
    end if;
    execute format('select server_seq from public.%I where id = $1', r.tbl) into seq using r.id;
    insert into seq_seen (tbl, seq) values (r.tbl, seq);
  end loop;
  return failures;
end $$;

select is(pg_temp.step_all('insert', 1000), '', 'inserts into all six pulled tables apply');
select is(pg_temp.step_all('delete', 2000), '', 'deletes apply');
select is(pg_temp.step_all('restore', 3000), '', 'restores apply');
select is((select count(distinct seq)::int from seq_seen), 18,
          'every insert and update left its own sequence number');
select ok((select bool_and(seq > prev)
             from (select seq, lag(seq) over (order by step) as prev from seq_seen) s
            where prev is not null),
          'server_seq rises with every change, across all six tables');

-- The backend's columns are its own: values for them are ignored, created_at stays.
select id as task_id, created_at as task_created from public.tasks limit 1 \gset
select is(pg_temp.outcome(pg_temp.send('tasks', :'task_id', 'update',
            '{"server_seq": 1, "created_at": "2000-01-01T00:00:00Z", "field_clock": {}, "title": "U"}',
            pg_temp.hlc(5000))),
          'applied', 'an update naming backend columns still applies');
select results_eq(
  $$select title, created_at, server_seq > 1, field_clock ? 'server_seq', field_clock ? 'created_at'
      from public.tasks where id = '$$ || :'task_id' || $$'$$,
  $$values ('U'::text, '$$ || :'task_created' || $$'::timestamptz, true, false, false)$$,
  'server_seq, created_at and field_clock are not taken from values');

select pg_temp.act_as_admin();
update public.tasks set created_at = '2000-01-01', title = 'V' where id = :'task_id';
select is((select created_at from public.tasks where id = :'task_id'), :'task_created'::timestamptz,
          'no update changes created_at');
select cmp_ok((select server_seq from public.tasks where id = :'task_id'), '=',
              (select last_value from public.server_seq_seq),
              'the last change took the newest sequence number');

-- Profiles: the client updates its own, never inserts one.
select pg_temp.act_as(:'max');
select is(pg_temp.outcome(pg_temp.send('profiles', :'max', 'update',
            '{"display_name": "Max", "locale": "en", "id": "00000000-0000-0000-0000-000000000000"}',
            pg_temp.hlc(1000))),
          'applied', 'a profile update applies');
select results_eq(
  $$select id::text, display_name, locale, field_clock from public.profiles$$,
  $$values ('$$ || :'max' || $$', 'Max', 'en',
            '{"display_name": "0000000001000:0000:dev1", "locale": "0000000001000:0000:dev1"}'::jsonb)$$,
  'the profile takes the fields and their stamps, never a new id');
select is(pg_temp.outcome(pg_temp.send('profiles', gen_random_uuid(), 'insert',
            '{"display_name": "Ghost"}', pg_temp.hlc(1000))),
          'rejected 42501', 'a client cannot create a profile');

select * from finish();
rollback;
