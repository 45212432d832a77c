-- Everyone's time on a project: who sees whose sums, and what counts.
begin;
\ir support/fixtures.psql
select plan(6);

select pg_temp.new_user('olga@example.com') as olga, pg_temp.new_user('ed@example.com') as ed,
       pg_temp.new_user('vic@example.com') as vic, pg_temp.new_user('amy@example.com') as amy,
       pg_temp.new_user('sam@example.com') as sam \gset
select gen_random_uuid() as project, gen_random_uuid() as other_project, gen_random_uuid() as client,
       gen_random_uuid() as t1, gen_random_uuid() as t2, gen_random_uuid() as gone,
       gen_random_uuid() as elsewhere \gset
insert into public.clients (id, owner_id, name) values (:'client', :'olga', 'Acme');
insert into public.projects (id, owner_id, name, client_id)
  values (:'project', :'olga', 'Launch', :'client'), (:'other_project', :'olga', 'Other', null);
insert into public.project_members (project_id, user_id, role)
  values (:'project', :'ed', 'editor'), (:'project', :'vic', 'viewer');
insert into public.client_members (client_id, user_id, role) values (:'client', :'amy', 'viewer');
insert into public.tasks (id, created_by, title, project_id, parent_task_id, deleted_at) values
  (:'t1', :'olga', 'Plan', :'project', null, null),
  (:'t2', :'olga', 'Sub', :'project', :'t1', null),
  (:'gone', :'olga', 'Gone', :'project', null, now()),
  (:'elsewhere', :'olga', 'Elsewhere', :'other_project', null, null);
insert into public.time_entries (id, user_id, task_id, started_at, ended_at, deleted_at) values
  (gen_random_uuid(), :'olga', :'t1', '2026-03-01 09:00Z', '2026-03-01 10:00Z', null),
  (gen_random_uuid(), :'ed', :'t1', '2026-03-01 09:00Z', '2026-03-01 09:20Z', null),
  (gen_random_uuid(), :'ed', :'t1', '2026-03-02 09:00Z', '2026-03-02 09:10Z', null),
  (gen_random_uuid(), :'ed', :'t2', '2026-03-01 11:00Z', '2026-03-01 11:10Z', null),
  (gen_random_uuid(), :'ed', :'t2', '2026-03-01 12:00Z', '2026-03-01 13:00Z', now()),
  (gen_random_uuid(), :'ed', :'gone', '2026-03-01 12:00Z', '2026-03-01 13:00Z', null),
  (gen_random_uuid(), :'ed', :'elsewhere', '2026-03-01 12:00Z', '2026-03-01 13:00Z', null),
  (gen_random_uuid(), :'vic', :'t2', '2026-03-01 12:00Z', '2026-03-01 11:00Z', null),
  (gen_random_uuid(), :'vic', :'t1', now() - interval '10 minutes', null, null);

create function pg_temp.totals_as(p_who uuid, p_project uuid) returns jsonb
language plpgsql as $$
declare answer jsonb;
begin
  perform pg_temp.act_as(p_who);
  answer := public.project_time_totals(p_project);
  perform pg_temp.act_as_admin();
  return answer;
end $$;

-- The finished entries: per task and person, summed; deleted entries, deleted tasks, other
-- projects and an entry ending before its start count nothing.
create function pg_temp.finished(p_answer jsonb) returns table (task uuid, person uuid, seconds numeric)
language sql as $$
  select (r ->> 'task_id')::uuid, (r ->> 'user_id')::uuid, (r ->> 'seconds')::numeric
  from jsonb_array_elements(p_answer) r
  order by 1, 2
$$;
select results_eq(
  format($$select task, person, seconds from pg_temp.finished(pg_temp.totals_as(%L, %L))
             where person <> %L order by task, person$$, :'olga', :'project', :'vic'),
  format($$select * from (values (%L::uuid, %L::uuid, 3600::numeric), (%L, %L, 1800), (%L, %L, 600)) v
             order by 1, 2$$, :'t1', :'olga', :'t1', :'ed', :'t2', :'ed'),
  'the owner sees everyone''s sums per task and person, subtasks included, nothing deleted or elsewhere');
select ok((select seconds between 590 and 700 from pg_temp.finished(pg_temp.totals_as(:'olga', :'project'))
             where person = :'vic'),
          'a running entry counts up to now');
select is(pg_temp.totals_as(:'ed', :'project'), pg_temp.totals_as(:'olga', :'project'),
          'an editor sees the same sums as the owner');
select is(jsonb_array_length(pg_temp.totals_as(:'amy', :'project')), 4,
          'a member of the project''s client sees them too');
select is(pg_temp.totals_as(:'sam', :'project'), '[]'::jsonb, 'someone without access to the project gets nothing');

-- Entries themselves stay private.
select pg_temp.act_as(:'olga');
select is((select count(*)::int from public.time_entries), 1,
          'the owner reads only her own entries, the sums are the only way to others'' time');
select pg_temp.act_as_admin();

select * from finish();
rollback;
