-- The field-level merge of apply_mutations: the same rules as the client's row store.
begin;
\ir support/fixtures.psql
select plan(6);

select pg_temp.new_user('mia@example.com') as mia \gset
select pg_temp.act_as(:'mia');

-- A stamp at the given milliseconds (counter 0, device dev1), or the stamp as given.
create function pg_temp.stamp(p jsonb) returns text
language sql immutable as $$
  select case jsonb_typeof(p) when 'number' then pg_temp.hlc((p #>> '{}')::bigint) else p #>> '{}' end
$$;

-- One operation on task p_id from a compact case step: [kind, values, stamp].
create function pg_temp.task_op(p_id uuid, p_step jsonb) returns jsonb
language sql immutable as $$
  select pg_temp.op('tasks', p_id, p_step ->> 0, p_step -> 1, pg_temp.stamp(p_step -> 2))
$$;

-- The task as "title=<value>@<ms> notes=<value>@<ms> live|deleted@<ms>", or "absent".
create function pg_temp.task_state(p_id uuid) returns text
language sql stable as $$
  select coalesce(
    (select concat('title=', title, '@', ltrim(split_part(field_clock ->> 'title', ':', 1), '0'),
                   ' notes=', coalesce(notes, '-'), '@', ltrim(split_part(field_clock ->> 'notes', ':', 1), '0'),
                   ' ', case when deleted_at is null then 'live' else 'deleted' end,
                   '@', ltrim(split_part(field_clock ->> 'deleted_at', ':', 1), '0'))
       from public.tasks where id = p_id),
    'absent')
$$;

-- Each case: the steps that build the stored row (each its own mutation), the incoming op,
-- and the row afterwards. Every stored row starts as title A and notes n at stamp 10.
create temp table merge_cases (name text, history jsonb, incoming jsonb, expected text) on commit drop;
insert into merge_cases values
  ('a newer stamp wins',
   '[]', '["update", {"title": "B"}, 20]', 'title=B@20 notes=n@10 live@'),
  ('an equal stamp keeps the stored value',
   '[]', '["update", {"title": "B"}, 10]', 'title=A@10 notes=n@10 live@'),
  ('an older stamp loses',
   '[]', '["update", {"title": "B"}, 5]', 'title=A@10 notes=n@10 live@'),
  ('each field is decided on its own',
   '[["update", {"notes": "m"}, 30]]', '["update", {"title": "B", "notes": "x"}, 20]', 'title=B@20 notes=m@30 live@'),
  ('the counter orders stamps of the same millisecond',
   '[["update", {"title": "B"}, "0000000000020:0009:dev1"]]', '["update", {"title": "C"}, "0000000000020:0010:dev1"]',
   'title=C@20 notes=n@10 live@'),
  ('the device id breaks ties',
   '[["update", {"title": "B"}, "0000000000020:0000:devb"]]', '["update", {"title": "C"}, "0000000000020:0000:deva"]',
   'title=B@20 notes=n@10 live@'),
  ('an insert of a known row merges like an update',
   '[["update", {"notes": "m"}, 30]]', '["insert", {"title": "B", "notes": "x"}, 20]', 'title=B@20 notes=m@30 live@'),
  ('an update of a deleted row is ignored',
   '[["delete", {}, 15]]', '["update", {"title": "B"}, 20]', 'title=A@10 notes=n@10 deleted@15'),
  ('an insert of a deleted row is ignored',
   '[["delete", {}, 15]]', '["insert", {"title": "B"}, 20]', 'title=A@10 notes=n@10 deleted@15'),
  ('values ignored while deleted do not come back with a restore',
   '[["delete", {}, 15], ["update", {"title": "B"}, 20]]', '["restore", {}, 25]', 'title=A@10 notes=n@10 live@25'),
  ('a restore older than the delete is ignored',
   '[["delete", {}, 20]]', '["restore", {}, 15]', 'title=A@10 notes=n@10 deleted@20'),
  ('a restore of a live row is ignored',
   '[]', '["restore", {}, 15]', 'title=A@10 notes=n@10 live@'),
  ('a delete always deletes, even older than the last restore',
   '[["delete", {}, 20], ["restore", {}, 30]]', '["delete", {}, 25]', 'title=A@10 notes=n@10 deleted@25'),
  ('a row edited after a restore takes edits again',
   '[["delete", {}, 20], ["restore", {}, 30]]', '["update", {"title": "B"}, 40]', 'title=B@40 notes=n@10 live@30');

create function pg_temp.run_merge_case(p_case merge_cases) returns text
language plpgsql as $$
declare
  task uuid := gen_random_uuid();
  step jsonb;
  result jsonb;
begin
  result := pg_temp.send('tasks', task, 'insert', '{"title": "A", "notes": "n"}', pg_temp.hlc(10));
  for step in select value from jsonb_array_elements(p_case.history) loop
    result := public.apply_mutations(jsonb_build_array(pg_temp.mutation(
                jsonb_build_array(pg_temp.task_op(task, step))))) -> 0;
    if result ->> 'status' <> 'applied' then
      return 'history step ' || step || ': ' || result;
    end if;
  end loop;
  result := public.apply_mutations(jsonb_build_array(pg_temp.mutation(
              jsonb_build_array(pg_temp.task_op(task, p_case.incoming))))) -> 0;
  if result ->> 'status' <> 'applied' then
    return 'incoming: ' || result;
  end if;
  return pg_temp.task_state(task);
end $$;

select is((select string_agg(format('%s: got %s, want %s', name, got, expected), E'\n')
             from (select c.name, c.expected, pg_temp.run_merge_case(c) as got from merge_cases c) r
            where got is distinct from expected),
          null, 'every merge case ends in the expected row');

-- A row the backend does not know: only an insert creates it, and it records a stamp for
-- every field it wrote (and only for real, writable columns).
select gen_random_uuid() as unknown \gset
select is((select string_agg(pg_temp.outcome(pg_temp.send('tasks', :'unknown', kind, '{"title": "X"}', pg_temp.hlc(10))), ',')
             from unnest(array['update', 'delete', 'restore']) kind),
          'applied,applied,applied', 'operations other than insert on an unknown row apply as no-ops');
select is(pg_temp.task_state(:'unknown'), 'absent', '... and create nothing');
select is(pg_temp.outcome(pg_temp.send('tasks', :'unknown', 'insert',
            jsonb_build_object('title', 'X', 'priority', 2, 'created_by', :'mia', 'no_such_column', 1),
            pg_temp.hlc(10))),
          'applied', 'an insert creates the row');
select results_eq(
  $$select title, priority, status, field_clock from public.tasks where id = '$$ || :'unknown' || $$'$$,
  $$values ('X'::text, 2, 'todo'::text,
            '{"title": "0000000000010:0000:dev1", "priority": "0000000000010:0000:dev1",
              "created_by": "0000000000010:0000:dev1"}'::jsonb)$$,
  'the new row has its values, the column defaults, and a stamp per written field');

-- A second delete keeps the first deletion time and takes the new stamp.
select pg_temp.send('tasks', :'unknown', 'delete', '{}', pg_temp.hlc(20)) is not null as sent \gset
select pg_temp.act_as_admin();
update public.tasks set deleted_at = '2020-01-01T00:00:00Z' where id = :'unknown';
select pg_temp.act_as(:'mia');
select pg_temp.send('tasks', :'unknown', 'delete', '{}', pg_temp.hlc(30)) is not null as sent \gset
select results_eq(
  $$select deleted_at, field_clock ->> 'deleted_at' from public.tasks where id = '$$ || :'unknown' || $$'$$,
  $$values ('2020-01-01T00:00:00Z'::timestamptz, '0000000000030:0000:dev1')$$,
  'a repeated delete keeps the deletion time and records the newer stamp');

select * from finish();
rollback;
