-- Where a row lives decides who sees and writes it, so only the one who holds it moves it:
-- the owner of a project or list files it under a client, the holder of a task (the owner
-- of its project, else of its list, else its writer) moves it between projects and lists,
-- and always into a container they may write. Editors edit in place. New tasks go only into
-- projects and lists their writer may write, and under parent tasks their writer can see.
begin;
\ir support/fixtures.psql
select plan(6);

select pg_temp.new_user('alice@example.com') as alice, pg_temp.new_user('bob@example.com') as bob,
       pg_temp.new_user('carol@example.com') as carol, pg_temp.new_user('erin@example.com') as erin,
       pg_temp.new_user('frank@example.com') as frank \gset
select gen_random_uuid() as p, gen_random_uuid() as pc, gen_random_uuid() as m, gen_random_uuid() as t,
       gen_random_uuid() as r, gen_random_uuid() as c, gen_random_uuid() as la, gen_random_uuid() as lt,
       gen_random_uuid() as f, gen_random_uuid() as d, gen_random_uuid() as lc, gen_random_uuid() as q,
       gen_random_uuid() as ct, gen_random_uuid() as e, gen_random_uuid() as le, gen_random_uuid() as b \gset

-- Alice: project P (Carol edits it) with milestone M, task T and the weekly task R, which is
-- also placed in her list La; client C (Erin edits it) with La, the task LT in La and the
-- project PC; a private task F assigned to Frank.
select pg_temp.act_as(:'alice');
select is(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('projects', :'p', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'P'), pg_temp.hlc(1)),
  pg_temp.op('milestones', :'m', 'insert', jsonb_build_object('project_id', :'p', 'title', 'M'), pg_temp.hlc(2)),
  pg_temp.op('tasks', :'t', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'T', 'project_id', :'p'), pg_temp.hlc(3)),
  pg_temp.op('clients', :'c', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'C'), pg_temp.hlc(4)),
  pg_temp.op('lists', :'la', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'La', 'client_id', :'c'), pg_temp.hlc(5)),
  pg_temp.op('tasks', :'r', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'R', 'project_id', :'p', 'list_id', :'la',
                                                         'due_date', '2024-06-03', 'recurrence_rule', 'FREQ=WEEKLY'), pg_temp.hlc(6)),
  pg_temp.op('tasks', :'lt', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'LT', 'list_id', :'la'), pg_temp.hlc(7)),
  pg_temp.op('projects', :'pc', 'insert', jsonb_build_object('owner_id', :'alice', 'name', 'PC', 'client_id', :'c'), pg_temp.hlc(8)),
  pg_temp.op('tasks', :'f', 'insert', jsonb_build_object('created_by', :'alice', 'title', 'F', 'assignee_id', :'frank'), pg_temp.hlc(9))
)))) -> 0 ->> 'status', 'applied', 'Alice sets up her project, client and lists');

-- Carol: client D, list Lc, project Q and a private task CT. Erin: client E and list Le.
-- Bob: project B.
select pg_temp.act_as(:'carol');
select pg_temp.outcome(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('clients', :'d', 'insert', jsonb_build_object('owner_id', :'carol', 'name', 'D'), pg_temp.hlc(1)),
  pg_temp.op('lists', :'lc', 'insert', jsonb_build_object('owner_id', :'carol', 'name', 'Lc'), pg_temp.hlc(2)),
  pg_temp.op('projects', :'q', 'insert', jsonb_build_object('owner_id', :'carol', 'name', 'Q'), pg_temp.hlc(3)),
  pg_temp.op('tasks', :'ct', 'insert', jsonb_build_object('created_by', :'carol', 'title', 'CT'), pg_temp.hlc(4)))))) -> 0) as carol_setup \gset
select pg_temp.act_as(:'erin');
select pg_temp.outcome(public.apply_mutations(jsonb_build_array(pg_temp.mutation(jsonb_build_array(
  pg_temp.op('clients', :'e', 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'E'), pg_temp.hlc(1)),
  pg_temp.op('lists', :'le', 'insert', jsonb_build_object('owner_id', :'erin', 'name', 'Le'), pg_temp.hlc(2)))))) -> 0) as erin_setup \gset
select pg_temp.act_as(:'bob');
select pg_temp.outcome(pg_temp.send('projects', :'b', 'insert', jsonb_build_object('owner_id', :'bob', 'name', 'B'), pg_temp.hlc(1))) as bob_setup \gset
select is(:'carol_setup' || ' ' || :'erin_setup' || ' ' || :'bob_setup', 'applied applied applied',
          'Carol, Erin and Bob set up their own rows');

select pg_temp.act_as_admin();
insert into public.project_members (project_id, user_id, role) values (:'p', :'carol', 'editor');
insert into public.client_members (client_id, user_id, role) values (:'c', :'erin', 'editor');

-- Each case is one mutation with one operation; the stamps rise so that every write would
-- win its merge.
create temp table move_cases (n serial, name text, who uuid, tbl text, id uuid, kind text, vals jsonb, expected text)
  on commit drop;
insert into move_cases (name, who, tbl, id, kind, vals, expected) values
  ('a project editor files the project under her own client',
   :'carol', 'projects', :'p', 'update', jsonb_build_object('client_id', :'d'), 'rejected 42501'),
  ('a client editor files the client''s list under her own client',
   :'erin', 'lists', :'la', 'update', jsonb_build_object('client_id', :'e'), 'rejected 42501'),
  ('a client editor files the client''s project under her own client',
   :'erin', 'projects', :'pc', 'update', jsonb_build_object('client_id', :'e'), 'rejected 42501'),
  ('a client editor takes a project out of the client',
   :'erin', 'projects', :'pc', 'update', jsonb_build_object('client_id', null), 'rejected 42501'),
  ('a project editor moves a task out of the project into her own list',
   :'carol', 'tasks', :'t', 'update', jsonb_build_object('project_id', null, 'list_id', :'lc'), 'rejected 42501'),
  ('a project editor adds a project task to her own list',
   :'carol', 'tasks', :'t', 'update', jsonb_build_object('list_id', :'lc'), 'rejected 42501'),
  ('a project editor moves a task into her own project',
   :'carol', 'tasks', :'t', 'update', jsonb_build_object('project_id', :'q'), 'rejected 42501'),
  ('a client editor moves a task of the client''s list into her own list',
   :'erin', 'tasks', :'lt', 'update', jsonb_build_object('list_id', :'le'), 'rejected 42501'),
  ('a project editor moves a milestone into her own project',
   :'carol', 'milestones', :'m', 'update', jsonb_build_object('project_id', :'q'), 'rejected 42501'),
  ('the owner files her project under a client she may not write',
   :'alice', 'projects', :'p', 'update', jsonb_build_object('client_id', :'d'), 'rejected 42501'),
  ('the owner files her list under a client she may not write',
   :'alice', 'lists', :'la', 'update', jsonb_build_object('client_id', :'d'), 'rejected 42501'),
  ('the owner puts her project''s task into a list she may not write',
   :'alice', 'tasks', :'t', 'update', jsonb_build_object('list_id', :'lc'), 'rejected 42501'),
  ('a stranger puts a new task of his own project into someone''s list',
   :'bob', 'tasks', gen_random_uuid(), 'insert',
   jsonb_build_object('created_by', :'bob', 'title', 'X', 'project_id', :'b', 'list_id', :'la'), 'rejected 42501'),
  ('a stranger adds a subtask under a task he cannot see',
   :'bob', 'tasks', gen_random_uuid(), 'insert',
   jsonb_build_object('created_by', :'bob', 'title', 'X', 'parent_task_id', :'f'), 'rejected 42501'),
  ('a project editor names the weekly task to put a task of her own project into its list',
   :'carol', 'tasks', gen_random_uuid(), 'insert',
   jsonb_build_object('created_by', :'carol', 'title', 'X', 'project_id', :'q', 'list_id', :'la', 'recurrence_origin_id', :'r'),
   'rejected 42501'),
  ('the owner files her project under her client and takes it out again (1)',
   :'alice', 'projects', :'p', 'update', jsonb_build_object('client_id', :'c'), 'applied'),
  ('the owner files her project under her client and takes it out again (2)',
   :'alice', 'projects', :'p', 'update', jsonb_build_object('client_id', null), 'applied'),
  ('the holder moves her project task into her list and back (1)',
   :'alice', 'tasks', :'t', 'update', jsonb_build_object('project_id', null, 'list_id', :'la'), 'applied'),
  ('the holder moves her project task into her list and back (2)',
   :'alice', 'tasks', :'t', 'update', jsonb_build_object('project_id', :'p', 'list_id', null), 'applied'),
  ('an editor gives her private task to the shared project',
   :'carol', 'tasks', :'ct', 'update', jsonb_build_object('project_id', :'p'), 'applied'),
  ('an editor re-sorts a project task, naming its unchanged containers',
   :'carol', 'tasks', :'t', 'update', jsonb_build_object('project_id', :'p', 'list_id', null, 'sort_key', 'b0'), 'applied'),
  ('a client editor files her own list under the shared client',
   :'erin', 'lists', :'le', 'update', jsonb_build_object('client_id', :'c'), 'applied'),
  ('the assignee adds a subtask under the task she sees',
   :'frank', 'tasks', gen_random_uuid(), 'insert',
   jsonb_build_object('created_by', :'frank', 'title', 'Sub', 'parent_task_id', :'f'), 'applied'),
  ('a project editor completing the weekly task makes its next instance in the same project and list',
   :'carol', 'tasks', gen_random_uuid(), 'insert',
   jsonb_build_object('created_by', :'carol', 'title', 'R', 'project_id', :'p', 'list_id', :'la', 'recurrence_origin_id', :'r',
                      'due_date', '2024-06-10', 'recurrence_rule', 'FREQ=WEEKLY'), 'applied');

create function pg_temp.move_mismatches() returns text
language plpgsql as $$
declare
  c record;
  got text;
  wrong text := '';
begin
  for c in select * from move_cases order by n loop
    perform pg_temp.act_as(c.who);
    got := pg_temp.outcome(pg_temp.send(c.tbl, c.id, c.kind, c.vals, pg_temp.hlc(100 + c.n)));
    if got <> c.expected then
      wrong := wrong || c.name || ': ' || got || E'\n';
    end if;
  end loop;
  return wrong;
end $$;
select is(pg_temp.move_mismatches(), '', 'each move and insert is applied or refused as its case says');

select pg_temp.act_as_admin();
select results_eq(
  format($$select (select client_id::text from public.projects where id = %L),
                  (select client_id::text from public.projects where id = %L),
                  (select client_id::text from public.lists where id = %L),
                  (select project_id::text || ' ' || coalesce(list_id::text, '-') from public.tasks where id = %L),
                  (select project_id::text from public.milestones where id = %L),
                  (select list_id::text from public.tasks where id = %L),
                  (select count(*)::int from public.tasks where created_by = %L)$$,
         :'p', :'pc', :'la', :'t', :'m', :'lt', :'bob'),
  format('values (null::text, %L, %L, %L, %L, %L, 0)', :'c', :'c', :'p' || ' -', :'p', :'la'),
  'the refused moves left every row where it was');

-- The rule holds for plain statements too, not only for apply_mutations.
select pg_temp.act_as(:'carol');
select throws_ok(format('update public.tasks set project_id = null, list_id = %L where id = %L', :'lc', :'t'),
                 '42501', null, 'a plain update cannot move a project task into the editor''s list');
select throws_ok(format('update public.projects set client_id = %L where id = %L', :'d', :'p'),
                 '42501', null, 'a plain update cannot file the project under the editor''s client');

select * from finish();
rollback;
