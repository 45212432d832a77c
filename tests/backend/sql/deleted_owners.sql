-- When a user goes, what they own goes with them, and nothing is left behind under the ids
-- of their projects, lists and clients for someone else to claim by creating a row with the
-- same id. The references between the synced tables still take every batch the client sends.
begin;
\ir support/fixtures.psql
select plan(8);

select pg_temp.new_user('alice@example.com') as alice, pg_temp.new_user('carol@example.com') as carol,
       pg_temp.new_user('erin@example.com') as erin \gset
select gen_random_uuid() as p, gen_random_uuid() as m, gen_random_uuid() as link, gen_random_uuid() as t1,
       gen_random_uuid() as s, gen_random_uuid() as t2, gen_random_uuid() as c, gen_random_uuid() as la,
       gen_random_uuid() as la1, gen_random_uuid() as la2, gen_random_uuid() as pe, gen_random_uuid() as le,
       gen_random_uuid() as ex \gset

-- Alice: project P (Carol edits it) with milestone M, a status link, her task T1 with the
-- subtask S and Carol's task T2; client C (Erin edits it) with list La, her task LA1 and
-- Erin's task LA2 in it. Erin's own project PE and list LE are filed under C, and her task
-- EX in PE is placed in La as well.
select pg_temp.act_as(:'alice');
select pg_temp.outcome(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('projects', :'p', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'P'), pg_temp.hlc(1)),
  pg_temp.op('milestones', :'m', 'insert', jsonb_build_object('project_id', :'p', 'title', 'M'), pg_temp.hlc(2)),
  pg_temp.op('share_links', :'link', 'insert', jsonb_build_object('entity_id', :'p', 'created_by', :'alice'), pg_temp.hlc(3)),
  pg_temp.op('tasks', :'t1', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'T1', 'project_id', :'p'), pg_temp.hlc(4)),
  pg_temp.op('tasks', :'s', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'S', 'project_id', :'p', 'parent_task_id', :'t1'), pg_temp.hlc(5)),
  pg_temp.op('clients', :'c', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'C'), pg_temp.hlc(6)),
  pg_temp.op('lists', :'la', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'La', 'client_id', :'c'), pg_temp.hlc(7)),
  pg_temp.op('tasks', :'la1', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'LA1', 'list_id', :'la'), pg_temp.hlc(8))
)))) -> 0) as alice_setup \gset
select pg_temp.act_as_admin();
insert into public.project_members (project_id, user_id, role) values (:'p', :'carol', 'editor');
insert into public.client_members (client_id, user_id, role) values (:'c', :'erin', 'editor');
select pg_temp.act_as(:'carol');
select pg_temp.outcome(pg_temp.send('tasks', :'t2', 'insert',
  jsonb_build_object('created_by', :'carol', 'title', 'T2', 'project_id', :'p'), pg_temp.hlc(1))) as carol_setup \gset
select pg_temp.act_as(:'erin');
select pg_temp.outcome(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('tasks', :'la2', 'insert', jsonb_build_object('created_by', :'erin', 'title', 'LA2', 'list_id', :'la'), pg_temp.hlc(1)),
  pg_temp.op('projects', :'pe', 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'PE', 'client_id', :'c'), pg_temp.hlc(2)),
  pg_temp.op('lists', :'le', 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'LE', 'client_id', :'c'), pg_temp.hlc(3)),
  pg_temp.op('tasks', :'ex', 'insert', jsonb_build_object('created_by', :'erin', 'title', 'EX', 'project_id', :'pe', 'list_id', :'la'), pg_temp.hlc(4))
)))) -> 0) as erin_setup \gset
select is(concat_ws(' ', :'alice_setup', :'carol_setup', :'erin_setup'), 'applied applied applied',
          'Alice, Carol and Erin set up their rows');

-- Alice's account is deleted.
select pg_temp.act_as_admin();
delete from auth.users where id = :'alice';

-- Every synced row that is left, as "name: containers".
create function pg_temp.remaining(p_names jsonb) returns text
language sql as $$
  select coalesce(string_agg(row_name, '; ' order by row_name), '')
    from (select coalesce(p_names ->> id::text, id::text) || ':'
                 || concat_ws(',', 'client=' || (p_names ->> client_id::text)) as row_name
            from public.projects
          union all
          select coalesce(p_names ->> id::text, id::text) || ':'
                 || concat_ws(',', 'client=' || (p_names ->> client_id::text))
            from public.lists
          union all
          select coalesce(p_names ->> id::text, id::text) || ':'
                 || concat_ws(',', 'project=' || (p_names ->> project_id::text), 'list=' || (p_names ->> list_id::text),
                              'by=' || coalesce(p_names ->> created_by::text, '-'))
            from public.tasks
          union all
          select 'milestone ' || title || ':' from public.milestones
          union all
          select 'link:' from public.share_links) r
$$;
select is(pg_temp.remaining(jsonb_build_object(:'p', 'P', :'c', 'C', :'la', 'La', :'t1', 'T1', :'s', 'S', :'t2', 'T2',
                                               :'la1', 'LA1', :'la2', 'LA2', :'pe', 'PE', :'le', 'LE', :'ex', 'EX',
                                               :'carol', 'carol', :'erin', 'erin')),
          'EX:project=PE,by=erin; LA1:by=-; LA2:by=erin; LE:; PE:',
          'her project goes with its tasks, subtasks, milestones and links; her list and client go, '
          'and what others filed there stays with them');

-- A former member recreates the project, the list and the client under their old ids: they
-- are new, empty rows.
select pg_temp.act_as(:'carol');
select is(pg_temp.outcome(pg_temp.send('projects', :'p', 'insert',
            jsonb_build_object('owner_id', :'carol', 'name', 'Mine now'), pg_temp.hlc(10))),
          'applied', 'a former member may create a project under the deleted one''s id');
select is((select concat_ws(' ', (select count(*) from public.tasks where project_id = :'p'),
                                 (select count(*) from public.milestones where project_id = :'p'),
                                 (select count(*) from public.share_links where entity_id = :'p'))),
          '0 0 0', '... and finds no tasks, milestones or status links of the old project in it');
select pg_temp.act_as(:'erin');
select public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
         pg_temp.op('clients', :'c', 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'Mine now'), pg_temp.hlc(10)),
         pg_temp.op('lists', :'la', 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'Mine now'), pg_temp.hlc(11)))))) -> 0 ->> 'status'
  as recreated \gset
select is(:'recreated' || ' ' || (select count(*) from public.tasks where list_id = :'la')
          || ' ' || (select count(*) from public.projects where client_id = :'c')
          || ' ' || (select count(*) from public.lists where client_id = :'c'),
          'applied 0 0 0', 'the same for the list and the client: nothing is filed under them');

-- What the client sends, in the order its actions plan it: a container before what goes into
-- it, a parent task before its subtask; a stale device may still add to a deleted list.
select gen_random_uuid() as b_list, gen_random_uuid() as b_task, gen_random_uuid() as b_sub,
       gen_random_uuid() as b_project, gen_random_uuid() as b_ptask, gen_random_uuid() as b_milestone,
       gen_random_uuid() as b_entry, gen_random_uuid() as b_next \gset
select pg_temp.act_as(:'carol');
select is((select string_agg(pg_temp.outcome(r), ' ') from jsonb_array_elements(public.apply_mutations(jsonb_build_array(
  pg_temp.mutation(jsonb_build_array(pg_temp.op('lists', :'b_list', 'insert', jsonb_build_object('owner_id', :'carol', 'name', 'L'), pg_temp.hlc(20)))),
  pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', :'b_task', 'insert',
    jsonb_build_object('created_by', :'carol', 'title', 'In L', 'list_id', :'b_list', 'due_date', '2024-06-03', 'recurrence_rule', 'FREQ=WEEKLY'), pg_temp.hlc(21)))),
  pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', :'b_sub', 'insert',
    jsonb_build_object('created_by', :'carol', 'title', 'Sub', 'parent_task_id', :'b_task'), pg_temp.hlc(22)))),
  pg_temp.mutation(jsonb_build_array(
    pg_temp.op('projects', :'b_project', 'insert', jsonb_build_object('owner_id', :'carol', 'name', 'New'), pg_temp.hlc(23)),
    pg_temp.op('tasks', :'b_ptask', 'insert', jsonb_build_object('created_by', :'carol', 'title', 'Start', 'project_id', :'b_project'), pg_temp.hlc(24)),
    pg_temp.op('milestones', :'b_milestone', 'insert', jsonb_build_object('project_id', :'b_project', 'title', 'Go'), pg_temp.hlc(25)))),
  pg_temp.mutation(jsonb_build_array(pg_temp.op('time_entries', :'b_entry', 'insert',
    jsonb_build_object('user_id', :'carol', 'task_id', :'b_ptask', 'started_at', '2024-06-01T08:00:00Z'), pg_temp.hlc(26)))),
  pg_temp.mutation(jsonb_build_array(
    pg_temp.op('tasks', :'b_task', 'update', '{"status": "done"}', pg_temp.hlc(27)),
    pg_temp.op('tasks', :'b_next', 'insert', jsonb_build_object('created_by', :'carol', 'title', 'In L', 'list_id', :'b_list',
      'due_date', '2024-06-10', 'recurrence_rule', 'FREQ=WEEKLY', 'recurrence_origin_id', :'b_task'), pg_temp.hlc(28)))),
  pg_temp.mutation(jsonb_build_array(pg_temp.op('share_links', gen_random_uuid(), 'insert',
    jsonb_build_object('entity_id', :'b_project', 'created_by', :'carol'), pg_temp.hlc(29)))),
  pg_temp.mutation(jsonb_build_array(pg_temp.op('lists', :'b_list', 'delete', '{}', pg_temp.hlc(30)))),
  pg_temp.mutation(jsonb_build_array(pg_temp.op('tasks', gen_random_uuid(), 'insert',
    jsonb_build_object('created_by', :'carol', 'title', 'Late', 'list_id', :'b_list'), pg_temp.hlc(31))))
))) r),
  'applied applied applied applied applied applied applied applied applied',
  'a batch in the client''s order applies whole, even a task added to a deleted list');

-- Rows from before the references existed that point at nothing: the migration that adds
-- the references first treats them as the references would have. Run again here over such
-- rows.
select pg_temp.act_as_admin();
alter table public.projects drop constraint projects_client_id_fkey;
alter table public.lists drop constraint lists_client_id_fkey;
alter table public.milestones drop constraint milestones_project_id_fkey;
alter table public.share_links drop constraint share_links_entity_id_fkey;
alter table public.tasks drop constraint tasks_project_id_fkey, drop constraint tasks_list_id_fkey,
  drop constraint tasks_parent_task_id_fkey;
select gen_random_uuid() as gone, gen_random_uuid() as o_project, gen_random_uuid() as o_list,
       gen_random_uuid() as o_in_gone, gen_random_uuid() as o_sub, gen_random_uuid() as o_subsub,
       gen_random_uuid() as o_listed, gen_random_uuid() as o_orphan_sub, gen_random_uuid() as o_kept \gset
insert into public.projects (id, owner_id, name, client_id) values (:'o_project', :'carol', 'O', :'gone');
insert into public.lists (id, owner_id, name, client_id) values (:'o_list', :'carol', 'O', :'gone');
insert into public.milestones (project_id, id, title) values (:'gone', gen_random_uuid(), 'O');
insert into public.share_links (entity_id, created_by) values (:'gone', :'carol');
insert into public.tasks (id, created_by, title, project_id, list_id, parent_task_id) values
  (:'o_in_gone', :'carol', 'in a gone project', :'gone', null, null),
  (:'o_sub', :'carol', 'under it', :'o_project', null, :'o_in_gone'),
  (:'o_subsub', :'carol', 'under that', :'o_project', null, :'o_sub'),
  (:'o_listed', :'carol', 'in a gone list', :'o_project', :'gone', null),
  (:'o_orphan_sub', :'carol', 'under a gone task', null, null, :'gone'),
  (:'o_kept', :'carol', 'in place', :'o_project', :'o_list', null);
set local client_min_messages = warning;
\ir ../../../backend/sql/app/0006_container_references.sql
select is(concat_ws(' ', (select client_id is null from public.projects where id = :'o_project'),
                          (select client_id is null from public.lists where id = :'o_list'),
                          (select list_id is null from public.tasks where id = :'o_listed'),
                          (select list_id::text = :'o_list' from public.tasks where id = :'o_kept'),
                          (select count(*) from public.tasks where id in (:'o_in_gone', :'o_sub', :'o_subsub', :'o_orphan_sub')),
                          (select count(*) from public.milestones where project_id = :'gone'),
                          (select count(*) from public.share_links where entity_id = :'gone')),
          't t t t 0 0 0',
          'dangling client and list references are cleared; rows under a gone project or parent task are removed');
select is((select count(*)::int from pg_constraint
            where contype = 'f' and conname in ('projects_client_id_fkey', 'lists_client_id_fkey', 'milestones_project_id_fkey',
                                                'share_links_entity_id_fkey', 'tasks_project_id_fkey', 'tasks_list_id_fkey',
                                                'tasks_parent_task_id_fkey')),
          7, '... and the references are in place again');

select * from finish();
rollback;
