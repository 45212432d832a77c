-- How far ahead of the backend's clock a stamp may lie.
--
-- Fields merge by clock stamp, the greatest wins. A stamp far in the future therefore wins
-- every merge of its fields until real time has caught up with it, and a collaborator could
-- keep a shared row as they wrote it for good. apply_mutations refuses operations on synced
-- rows stamped further ahead than clock_max_ahead(), with the code KL001 of their own so that
-- the client stamps them afresh and sends them again. Online actions carry stamps but no
-- clocks, and are not checked.
--
-- A day: devices keep their clocks to seconds, and the largest honest error, a clock set to
-- local time in the wrong time zone, is 14 hours ahead.
--
-- Stamps stored before that are brought back to the time of this migration where they lie
-- further ahead; they keep their device, so that ties still break the same way.

create or replace function private.clock_max_ahead() returns interval
language sql immutable
set search_path = ''
as $$
  select interval '24 hours'
$$;

-- The stamps of `p_clock` (a field_clock) that lie more than clock_max_ahead() ahead of
-- `p_now`, set to `p_now`; the others as they are.
create or replace function private.clamp_field_clock(p_clock jsonb, p_now timestamptz) returns jsonb
language sql stable
set search_path = ''
as $$
  select coalesce(jsonb_object_agg(
           c.key,
           case when jsonb_typeof(c.value) = 'string'
                     and (c.value #>> '{}') ~ '^[0-9]{13}:'
                     and left(c.value #>> '{}', 13)::bigint
                         > (extract(epoch from p_now + private.clock_max_ahead()) * 1000)::bigint
                then to_jsonb(lpad(((extract(epoch from p_now) * 1000)::bigint)::text, 13, '0') || ':0000:'
                              || split_part(c.value #>> '{}', ':', 3))
                else c.value end), '{}')
  from jsonb_each(p_clock) c
$$;

-- Checks the shape of one operation and applies it.
create or replace function private.apply_op(p_op jsonb) returns void
language plpgsql
set search_path = ''
as $$
declare
  op_table text := p_op ->> 'table';
  op_kind text := p_op ->> 'kind';
  op_values jsonb := p_op -> 'values';
begin
  if jsonb_typeof(p_op) is distinct from 'object' then
    perform private.invalid('an operation must be a JSON object');
  end if;
  if jsonb_typeof(p_op -> 'table') is distinct from 'string'
     or not (private.is_synced_table(op_table) or private.is_online_table(op_table)) then
    perform private.invalid(format('unknown table %s', p_op -> 'table'));
  end if;
  if jsonb_typeof(p_op -> 'kind') is distinct from 'string'
     or op_kind not in ('insert', 'update', 'delete', 'restore') then
    perform private.invalid(format('unknown operation kind %s', p_op -> 'kind'));
  end if;
  if not private.is_uuid_text(p_op -> 'id') then
    perform private.invalid(format('operation id %s is not a UUID', p_op -> 'id'));
  end if;
  if jsonb_typeof(p_op -> 'hlc') is distinct from 'string'
     or (p_op ->> 'hlc') !~ '^(\d{13}):(\d{4}):([0-9a-z]{1,16})$' then
    perform private.invalid(format('operation stamp %s is not a clock stamp', p_op -> 'hlc'));
  end if;
  if private.is_synced_table(op_table)
     and left(p_op ->> 'hlc', 13)::bigint > (extract(epoch from now() + private.clock_max_ahead()) * 1000)::bigint then
    raise exception 'operation stamp % lies more than % ahead of the backend''s clock',
                    p_op ->> 'hlc', private.clock_max_ahead()
      using errcode = 'KL001';
  end if;
  -- Deletes and restores may come without values.
  if op_values is null or jsonb_typeof(op_values) = 'null' then
    op_values := '{}';
  elsif jsonb_typeof(op_values) <> 'object' then
    perform private.invalid('operation values must be a JSON object');
  end if;

  if private.is_synced_table(op_table) then
    perform private.apply_synced_op(op_table, (p_op ->> 'id')::uuid, op_kind, op_values, p_op ->> 'hlc');
  else
    perform private.apply_online_op(op_table, (p_op ->> 'id')::uuid, op_kind, op_values);
  end if;
end
$$;

revoke all on function private.clock_max_ahead(), private.clamp_field_clock(jsonb, timestamptz) from public, anon;
grant execute on function private.clock_max_ahead() to authenticated, service_role;

do $$
declare
  t text;
begin
  foreach t in array array['profiles', 'clients', 'projects', 'milestones', 'lists', 'tasks', 'time_entries'] loop
    execute format('update public.%I set field_clock = private.clamp_field_clock(field_clock, now()) '
                   'where field_clock <> private.clamp_field_clock(field_clock, now())', t);
  end loop;
end
$$;
