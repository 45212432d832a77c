-- Everyone's time on a project. Time entries stay strictly one's own (their policy); the
-- project's time section reads the sums through public.project_time_totals, which answers
-- only to those who can read the project (owner, members, members of its client) and names
-- no entry, only the summed seconds per task and person. Anyone else gets an empty list.
-- Running entries count up to now; deleted entries and deleted tasks do not count.

create function public.project_time_totals(p_project uuid) returns jsonb
language sql stable
security definer
set search_path = ''
as $$
  select case
    when p_project is null or not public.can_read_project(p_project) then '[]'::jsonb
    else coalesce((
      select jsonb_agg(jsonb_build_object('task_id', s.task_id, 'user_id', s.user_id,
                                          'seconds', s.seconds)
                       order by s.task_id, s.user_id)
      from (select e.task_id, e.user_id,
                   sum(greatest(0, extract(epoch from coalesce(e.ended_at, now()) - e.started_at))) as seconds
            from public.time_entries e
            join public.tasks t on t.id = e.task_id
            where t.project_id = p_project
              and t.deleted_at is null
              and e.deleted_at is null
            group by e.task_id, e.user_id) s
      where s.seconds > 0), '[]'::jsonb)
  end
$$;
revoke all on function public.project_time_totals(uuid) from public, anon;
grant execute on function public.project_time_totals(uuid) to authenticated;
