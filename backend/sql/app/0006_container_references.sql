-- References from the synced rows to their containers.
--
-- Without them, deleting a user's account took their projects, lists and clients away but
-- left what lay in them pointing at the old ids, and whoever created a row under such an id
-- became its owner and read everything still filed there. With them, what a container holds
-- goes with it or lets go of it:
--
-- - a project takes its tasks, milestones and status links along (on delete cascade): they
--   are part of the project, whoever wrote them;
-- - a parent task takes its subtasks along (on delete cascade);
-- - a list lets go of its tasks (on delete set null): a list is only where a task is placed,
--   so a task that also lies in a project stays there, and one that lay only in the list
--   falls back to its writer;
-- - a client lets go of the projects and lists filed under it (on delete set null): they
--   belong to their own owners, whose own go with their accounts anyway.
--
-- The references are checked at once, row by row. Clients send a container before what
-- goes into it (the actions plan it so, and the outbox keeps the order), and rows are only
-- ever deleted softly (`deleted_at`), so a reference to a deleted container still holds. The
-- row-level policies already refuse references to containers the writer may not write, and
-- with them to containers that do not exist; these references decide what happens when a
-- container is really removed. time_entries.task_id stays without one: a time entry is its
-- user's record and no container of anything.
--
-- Rows from before that point at nothing are first treated as the references would have
-- treated them when their container went.

-- Subtasks by their parent, for the cascade.
create index if not exists tasks_parent_task_id_idx on public.tasks (parent_task_id);

update public.projects p set client_id = null
 where p.client_id is not null and not exists (select 1 from public.clients c where c.id = p.client_id);
update public.lists l set client_id = null
 where l.client_id is not null and not exists (select 1 from public.clients c where c.id = l.client_id);
delete from public.milestones m
 where not exists (select 1 from public.projects p where p.id = m.project_id);
delete from public.share_links s
 where not exists (select 1 from public.projects p where p.id = s.entity_id);
delete from public.tasks t
 where t.project_id is not null and not exists (select 1 from public.projects p where p.id = t.project_id);
update public.tasks t set list_id = null
 where t.list_id is not null and not exists (select 1 from public.lists l where l.id = t.list_id);
do $$
declare
  removed integer;
begin
  -- Subtasks of removed tasks, down to the last level.
  loop
    delete from public.tasks t
     where t.parent_task_id is not null
       and not exists (select 1 from public.tasks parent where parent.id = t.parent_task_id);
    get diagnostics removed = row_count;
    exit when removed = 0;
  end loop;
end
$$;

alter table public.projects
  add constraint projects_client_id_fkey foreign key (client_id) references public.clients (id) on delete set null;
alter table public.lists
  add constraint lists_client_id_fkey foreign key (client_id) references public.clients (id) on delete set null;
alter table public.milestones
  add constraint milestones_project_id_fkey foreign key (project_id) references public.projects (id) on delete cascade;
alter table public.share_links
  add constraint share_links_entity_id_fkey foreign key (entity_id) references public.projects (id) on delete cascade;
alter table public.tasks
  add constraint tasks_project_id_fkey foreign key (project_id) references public.projects (id) on delete cascade,
  add constraint tasks_list_id_fkey foreign key (list_id) references public.lists (id) on delete set null,
  add constraint tasks_parent_task_id_fkey foreign key (parent_task_id) references public.tasks (id) on delete cascade;
