-- Moving rows between containers.
--
-- Where a row lives decides who sees and writes it: a project filed under a client is shared
-- with the client's members, a task in a project or list with whoever reads that. Moving a
-- row is therefore a sharing decision, and it belongs to the one who holds the row, not to
-- everyone who may edit it: an editor who could write both the old and the new container
-- (say, the shared project and a list of her own) would otherwise carry the row out of the
-- owner's reach and keep it after she is removed. So:
--
-- - only the owner of a project or list files it under another client (or none);
-- - only the owner of a milestone's project moves the milestone to another project;
-- - only the holder of a task moves it between projects and lists: the owner of its project,
--   else the owner of its list, else its writer;
-- - and the new container must always be one the mover may write, as on insert.
--
-- Editors keep editing, completing, deleting and restoring rows where they are. A write that
-- names a container without changing it is no move. The update policies cannot see the old
-- row next to the new one, so a trigger decides; it applies to the callers that row-level
-- security governs, not to the backend's own writes (foreign-key actions, the service role).
--
-- New tasks: besides the project, the list and the parent task are checked. A task goes only
-- into a list its writer may write, except that the next instance of a repeating task stays
-- in the list of its series when the writer may write the series' project; and it hangs only
-- under a parent task its writer can see.

-- Whether the caller holds a task placed like this: owns its project, else its list, else
-- wrote it.
create function private.holds_task(p_project_id uuid, p_list_id uuid, p_created_by uuid)
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select coalesce(case
    when p_project_id is not null then
      exists (select 1 from public.projects p where p.id = p_project_id and p.owner_id = auth.uid())
    when p_list_id is not null then
      exists (select 1 from public.lists l where l.id = p_list_id and l.owner_id = auth.uid())
    else p_created_by = auth.uid()
  end, false)
$$;

-- Whether the caller sees the task (the select policy of tasks).
create function private.can_read_task(p_task_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.tasks t
    where t.id = p_task_id
      and (t.created_by = auth.uid()
           or t.assignee_id = auth.uid()
           or public.can_read_project(t.project_id)
           or public.can_read_list(t.list_id))
  )
$$;

-- Whether a task of the series `p_origin_id` lies in project `p_project_id` and list
-- `p_list_id`, and the caller may write that project: then the series' next instance may go
-- into the same list, which the caller may not write otherwise.
create function private.continues_series(p_origin_id uuid, p_project_id uuid, p_list_id uuid)
returns boolean
language sql stable security definer
set search_path = ''
as $$
  select p_origin_id is not null
     and public.can_write_project(p_project_id)
     and exists (select 1
                 from public.tasks o
                 where (o.id = p_origin_id or o.recurrence_origin_id = p_origin_id)
                   and o.project_id = p_project_id
                   and o.list_id = p_list_id)
$$;

revoke all on function private.holds_task(uuid, uuid, uuid), private.can_read_task(uuid),
  private.continues_series(uuid, uuid, uuid)
  from public, anon;
grant execute on function private.holds_task(uuid, uuid, uuid), private.can_read_task(uuid),
  private.continues_series(uuid, uuid, uuid)
  to authenticated, service_role;

create function private.refuse_move(p_table text, p_id uuid) returns void
language plpgsql
set search_path = ''
as $$
begin
  raise exception 'permission denied to move row % of %', p_id, p_table using errcode = '42501';
end
$$;

-- projects and lists: the client they are filed under.
create function private.guard_client_change() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if pg_catalog.row_security_active(tg_relid)
     and new.client_id is distinct from old.client_id
     and not (old.owner_id = auth.uid()
              and (new.client_id is null or public.can_write_client(new.client_id))) then
    perform private.refuse_move(tg_table_name, old.id);
  end if;
  return new;
end
$$;

create function private.guard_milestone_move() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if pg_catalog.row_security_active(tg_relid)
     and new.project_id is distinct from old.project_id
     and not (private.owns_share_target(old.project_id, null)
              and public.can_write_project(new.project_id)) then
    perform private.refuse_move(tg_table_name, old.id);
  end if;
  return new;
end
$$;

create function private.guard_task_move() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if not pg_catalog.row_security_active(tg_relid) then
    return new;
  end if;
  if (new.project_id is distinct from old.project_id or new.list_id is distinct from old.list_id)
     and not (private.holds_task(old.project_id, old.list_id, old.created_by)
              and (new.project_id is not distinct from old.project_id or new.project_id is null
                   or public.can_write_project(new.project_id))
              and (new.list_id is not distinct from old.list_id or new.list_id is null
                   or public.can_write_list(new.list_id))) then
    perform private.refuse_move(tg_table_name, old.id);
  end if;
  if new.parent_task_id is distinct from old.parent_task_id
     and new.parent_task_id is not null
     and not private.can_read_task(new.parent_task_id) then
    perform private.refuse_move(tg_table_name, old.id);
  end if;
  return new;
end
$$;

grant execute on function private.refuse_move(text, uuid) to authenticated, service_role;

create trigger guard_move before update of client_id on public.projects
  for each row execute function private.guard_client_change();
create trigger guard_move before update of client_id on public.lists
  for each row execute function private.guard_client_change();
create trigger guard_move before update of project_id on public.milestones
  for each row execute function private.guard_milestone_move();
create trigger guard_move before update of project_id, list_id, parent_task_id on public.tasks
  for each row execute function private.guard_task_move();

drop policy tasks_insert on public.tasks;
create policy tasks_insert on public.tasks for insert to authenticated
  with check (created_by = (select auth.uid())
              and (project_id is null or public.can_write_project(project_id))
              and (list_id is null
                   or public.can_write_list(list_id)
                   or private.continues_series(recurrence_origin_id, project_id, list_id))
              and (parent_task_id is null or private.can_read_task(parent_task_id)));
