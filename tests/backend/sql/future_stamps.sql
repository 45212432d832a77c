-- Clock stamps from the future: a write stamped far ahead would win every merge of its
-- fields until real time caught up, so apply_mutations refuses operations on synced rows
-- whose stamp lies further ahead of the backend's clock than any honest device's clock runs,
-- with a code of their own so that the client can stamp them afresh. Stamps already stored
-- that far ahead are brought back to the time of the migration.
begin;
\ir support/fixtures.psql
select plan(8);

select pg_temp.new_user('alice@example.com') as alice, pg_temp.new_user('carol@example.com') as carol \gset

-- A stamp at the backend's clock plus `p_ahead`.
create function pg_temp.stamp_in(p_ahead interval, p_device text default 'dev1') returns text
language sql stable as $$
  select pg_temp.hlc((extract(epoch from now() + p_ahead) * 1000)::bigint, 0, p_device)
$$;

select ok(private.clock_max_ahead() >= interval '14 hours',
          'the bound leaves room for a clock set in the wrong time zone (up to 14 hours ahead)');

-- One task insert per case, stamped as given.
create temp table stamp_cases (name text, kind text, stamp text, expected text) on commit drop;
insert into stamp_cases values
  ('long ago', 'insert', pg_temp.hlc(1), 'applied'),
  ('now', 'insert', pg_temp.stamp_in('0'), 'applied'),
  ('an hour ahead', 'insert', pg_temp.stamp_in('1 hour'), 'applied'),
  ('a minute inside the bound', 'insert', pg_temp.stamp_in(private.clock_max_ahead() - interval '1 minute'), 'applied'),
  ('a minute past the bound', 'insert', pg_temp.stamp_in(private.clock_max_ahead() + interval '1 minute'), 'rejected KL001'),
  ('the largest stamp there is', 'insert', '9999999999999:9999:zzzzzzzzzzzzzzzz', 'rejected KL001'),
  ('a delete past the bound', 'delete', pg_temp.stamp_in(private.clock_max_ahead() + interval '1 minute'), 'rejected KL001'),
  ('a restore past the bound', 'restore', pg_temp.stamp_in(private.clock_max_ahead() + interval '1 minute'), 'rejected KL001');
grant select on stamp_cases to authenticated;
select pg_temp.act_as(:'alice');
select is((select string_agg(format('%s: %s', name, got), '; ')
             from (select name, expected, pg_temp.outcome(pg_temp.send('tasks', gen_random_uuid(), kind,
                                                                         '{"title": "x"}', stamp)) as got
                     from stamp_cases) r
            where got <> expected),
          null, 'stamps up to the bound ahead are taken, later ones refused with KL001');

-- One late stamp refuses the whole mutation; the online tables carry no clocks to check.
select gen_random_uuid() as first, gen_random_uuid() as second, gen_random_uuid() as project \gset
select pg_temp.outcome(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
         pg_temp.op('tasks', :'first', 'insert', '{"title": "in time"}', pg_temp.stamp_in('0')),
         pg_temp.op('tasks', :'second', 'insert', '{"title": "late"}', '9999999999999:0000:dev1'))))) -> 0) as mixed \gset
select is(:'mixed' || ' ' || (select count(*) from public.tasks where id in (:'first', :'second')),
          'rejected KL001 0', 'a mutation with one stamp too far ahead is refused whole');
select pg_temp.send('projects', :'project', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'P'),
                    pg_temp.stamp_in('0')) is not null as sent \gset
select is(pg_temp.outcome(pg_temp.send('share_links', gen_random_uuid(), 'insert',
            jsonb_build_object('entity_id', :'project', 'created_by', :'alice'), '9999999999999:0000:dev1')),
          'applied', 'an online action goes through whatever its stamp');

-- A collaborator cannot take a shared field for good.
select gen_random_uuid() as shared \gset
select pg_temp.send('tasks', :'shared', 'insert', jsonb_build_object('title', 'Plan', 'project_id', :'project'),
                    pg_temp.stamp_in('0')) is not null as sent \gset
select pg_temp.act_as_admin();
insert into public.project_members (project_id, user_id, role) values (:'project', :'carol', 'editor');
select pg_temp.act_as(:'carol');
select pg_temp.outcome(pg_temp.send('tasks', :'shared', 'update', '{"title": "Mine forever"}',
                                    '9999999999999:0000:carol')) as carol_outcome \gset
select pg_temp.act_as(:'alice');
select pg_temp.send('tasks', :'shared', 'update', '{"title": "Plan v2"}', pg_temp.stamp_in('1 second'))
  is not null as sent \gset
select is(:'carol_outcome' || ' / ' || (select title from public.tasks where id = :'shared'),
          'rejected KL001 / Plan v2', 'the collaborator''s far stamp is refused and the owner''s next edit applies');

-- Stamps stored before the bound existed: the migration brings those too far ahead back to
-- its own time, keeping their device, so the next honest write wins again.
select pg_temp.act_as_admin();
update public.tasks set title = 'Mine forever',
       field_clock = field_clock || '{"title": "9999999999999:0000:carol", "notes": "0000000000001:0000:dev1"}'
 where id = :'shared';
update public.profiles set field_clock = '{"display_name": "9999999999999:0000:carol"}' where id = :'carol';
select pg_temp.stamp_in('0') as before_migration \gset
set local client_min_messages = warning;
\ir ../../../backend/sql/app/0007_clock_bound.sql
select results_eq(
  format($$select field_clock ->> 'title', field_clock ->> 'notes', title from public.tasks where id = %L$$, :'shared'),
  format($$values (%L, '0000000000001:0000:dev1', 'Mine forever')$$, left(:'before_migration', 13) || ':0000:carol'),
  'a stamp too far ahead is set back to the migration''s time with its device; others stay as they were');
select is((select field_clock ->> 'display_name' from public.profiles where id = :'carol'),
          left(:'before_migration', 13) || ':0000:carol', '... in every synced table');
select pg_temp.act_as(:'alice');
select pg_temp.send('tasks', :'shared', 'update', '{"title": "Plan v3"}', pg_temp.stamp_in('1 second'))
  is not null as sent \gset
select is((select title from public.tasks where id = :'shared'), 'Plan v3',
          'after it, the owner''s next edit wins again');

select * from finish();
rollback;
