-- apply_mutations: the receiving end of the client's outbox.
--
-- Runs as the caller (security invoker), so row-level security and the column grants decide
-- every read and write. Each mutation is applied whole or not at all, in its own
-- subtransaction; a rejected mutation does not stop the ones after it. Field values of the
-- synced tables merge by clock stamp exactly as on the client: a field is written only when
-- the incoming stamp is greater than the stamp stored for it.
--
-- Table and column names reach dynamic SQL only after they matched the fixed list of tables
-- below or the table's own catalogue entry; every value travels as a bound parameter.

create function private.is_synced_table(p_table text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_table in ('profiles', 'clients', 'projects', 'milestones', 'lists', 'tasks', 'time_entries')
$$;

-- Tables changed only by online actions, with plain writes (no clocks).
create function private.is_online_table(p_table text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_table in ('project_members', 'client_members', 'project_invites', 'share_links',
                     'notifications', 'integrations')
$$;

create function private.is_uuid_text(p_value jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select coalesce(jsonb_typeof(p_value) = 'string'
                  and (p_value #>> '{}') ~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$',
                  false)
$$;

create function private.invalid(p_message text) returns void
language plpgsql
set search_path = ''
as $$
begin
  raise exception '%', p_message using errcode = '22023';
end
$$;

-- The fields of `p_values` that the caller may write into `p_table` with the given privilege
-- (INSERT or UPDATE): real columns with a column grant, never the ones the backend keeps.
-- Unknown keys simply drop out.
create function private.client_columns(p_table text, p_privilege text, p_values jsonb)
returns text[]
language sql stable
set search_path = ''
as $$
  select coalesce(array_agg(a.attname::text order by a.attnum), '{}')
  from pg_catalog.pg_attribute a
  where a.attrelid = pg_catalog.to_regclass(pg_catalog.format('public.%I', p_table))
    and a.attnum > 0
    and not a.attisdropped
    and a.attname not in ('id', 'server_seq', 'created_at', 'field_clock')
    and p_values ? a.attname::text
    and pg_catalog.has_column_privilege(a.attrelid, a.attnum, p_privilege)
$$;

-- "a, b" and "r.a, r.b" for a column list, each name quoted.
create function private.column_list(p_columns text[], p_prefix text default '') returns text
language sql immutable
set search_path = ''
as $$
  select coalesce(string_agg(p_prefix || quote_ident(c), ', ' order by n), '')
  from unnest(p_columns) with ordinality as u(c, n)
$$;

-- Inserts a row with the given columns taken from `p_values` (converted by the column types),
-- plus the given extra column values. Returns false when a row with this id already exists
-- (a concurrent transaction may have created it since we looked).
create function private.insert_row(p_table text, p_id uuid, p_columns text[], p_values jsonb,
                                   p_field_clock jsonb)
returns boolean
language plpgsql
set search_path = ''
as $$
declare
  inserted integer;
  with_clock boolean := p_field_clock is not null;
begin
  execute format(
    'insert into public.%1$I (id%2$s%3$s) select $1%4$s%5$s '
    'from jsonb_populate_record(null::public.%1$I, $2) r on conflict (id) do nothing',
    p_table,
    case when cardinality(p_columns) > 0 then ', ' || private.column_list(p_columns) else '' end,
    case when with_clock then ', field_clock' else '' end,
    case when cardinality(p_columns) > 0 then ', ' || private.column_list(p_columns, 'r.') else '' end,
    case when with_clock then ', $3' else '' end)
    using p_id, p_values, p_field_clock;
  get diagnostics inserted = row_count;
  return inserted > 0;
end
$$;

-- Writes the given columns of one row from `p_values`, plus `field_clock` when given. Returns
-- the number of rows changed (0 when row-level security hides the row).
create function private.update_row(p_table text, p_id uuid, p_columns text[], p_values jsonb,
                                   p_field_clock jsonb)
returns integer
language plpgsql
set search_path = ''
as $$
declare
  targets text[] := p_columns;
  sources text := private.column_list(p_columns, 'r.');
  changed integer;
begin
  if p_field_clock is not null then
    targets := targets || 'field_clock'::text;
    sources := concat_ws(', ', nullif(sources, ''), '$3');
  end if;
  if cardinality(targets) = 0 then
    return 0;
  end if;
  execute format(
    'update public.%1$I t set (%2$s) = (select %3$s from jsonb_populate_record(null::public.%1$I, $2) r) '
    'where t.id = $1',
    p_table, private.column_list(targets), sources)
    using p_id, p_values, p_field_clock;
  get diagnostics changed = row_count;
  return changed;
end
$$;

-- The stored row, locked, if the caller may change it; null if no such row exists. A row
-- that exists but is hidden from the caller, or visible but not theirs to change, is refused:
-- FOR UPDATE applies the table's update policy as well as its select policy.
create function private.lock_row(p_table text, p_id uuid) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  stored jsonb;
begin
  if not public.row_exists(p_table, p_id) then
    return null;
  end if;
  execute format('select to_jsonb(t) from public.%I t where t.id = $1 for update', p_table)
    into stored using p_id;
  if stored is null then
    raise exception 'permission denied for row % of %', p_id, p_table using errcode = '42501';
  end if;
  return stored;
end
$$;

-- One operation on a synced table, merged by clock stamp. Stamps have fixed-width leading
-- parts, so byte-wise text order ("C" collation) is their time order.
create function private.apply_synced_op(p_table text, p_id uuid, p_kind text, p_values jsonb,
                                        p_hlc text)
returns void
language plpgsql
set search_path = ''
as $$
declare
  stored jsonb;
  clock jsonb;
  columns text[];
begin
  stored := private.lock_row(p_table, p_id);

  if stored is null then
    -- An unknown row: only an insert creates it; every written field takes the op's stamp.
    if p_kind <> 'insert' then
      return;
    end if;
    columns := private.client_columns(p_table, 'INSERT', p_values);
    if private.insert_row(p_table, p_id, columns, p_values,
                          coalesce((select jsonb_object_agg(c, p_hlc) from unnest(columns) c), '{}')) then
      return;
    end if;
    -- Someone inserted it meanwhile: merge into that row like an update.
    stored := private.lock_row(p_table, p_id);
    if stored is null then
      raise exception 'row % of % vanished while being merged', p_id, p_table using errcode = '40001';
    end if;
  end if;

  clock := coalesce(stored -> 'field_clock', '{}');

  if p_kind in ('delete', 'restore') and not stored ? 'deleted_at' then
    perform private.invalid(format('rows of %s are not deleted or restored', p_table));
  end if;

  if p_kind = 'delete' then
    -- A delete always wins; it keeps an earlier deletion time.
    execute format('update public.%I set deleted_at = coalesce(deleted_at, now()), field_clock = $2 '
                   'where id = $1', p_table)
      using p_id, clock || jsonb_build_object('deleted_at', p_hlc);
  elsif p_kind = 'restore' then
    if stored ->> 'deleted_at' is null
       or coalesce(clock ->> 'deleted_at', '') collate "C" > p_hlc collate "C" then
      return;
    end if;
    execute format('update public.%I set deleted_at = null, field_clock = $2 where id = $1', p_table)
      using p_id, clock || jsonb_build_object('deleted_at', p_hlc);
  else
    -- insert (of a known row) and update: a deleted row takes no edits; otherwise each field
    -- whose stored stamp is older than this op's.
    if stored ->> 'deleted_at' is not null then
      return;
    end if;
    select coalesce(array_agg(c order by n), '{}')
      into columns
      from unnest(private.client_columns(p_table, 'UPDATE', p_values)) with ordinality as u(c, n)
     where coalesce(clock ->> c, '') collate "C" < p_hlc collate "C";
    if cardinality(columns) = 0 then
      return;
    end if;
    perform private.update_row(p_table, p_id, columns, p_values,
                               clock || (select jsonb_object_agg(c, p_hlc) from unnest(columns) c));
  end if;
end
$$;

-- A member row has no id of its own: the op's id names the project or client, and
-- values.user_id the member. update sets the role; delete removes the member.
create function private.apply_member_op(p_table text, p_target_id uuid, p_kind text, p_values jsonb)
returns void
language plpgsql
set search_path = ''
as $$
declare
  target_column text := case p_table when 'project_members' then 'project_id' else 'client_id' end;
  target_table text := case p_table when 'project_members' then 'projects' else 'clients' end;
  member_id uuid;
  changed integer;
  member_visible boolean;
begin
  if not private.is_uuid_text(p_values -> 'user_id') then
    perform private.invalid('values.user_id must be a user id');
  end if;
  member_id := (p_values ->> 'user_id')::uuid;

  if p_kind = 'update' then
    if jsonb_typeof(p_values -> 'role') is distinct from 'string' then
      perform private.invalid('values.role must be a role');
    end if;
    execute format('update public.%I set role = $3 where %I = $1 and user_id = $2', p_table, target_column)
      using p_target_id, member_id, p_values ->> 'role';
  elsif p_kind = 'delete' then
    execute format('delete from public.%I where %I = $1 and user_id = $2', p_table, target_column)
      using p_target_id, member_id;
  else
    perform private.invalid(format('%s takes update and delete only', p_table));
  end if;
  get diagnostics changed = row_count;
  if changed > 0 then
    return;
  end if;

  -- Nothing changed: fine for a member or target that does not exist, refused when the
  -- caller sees the member but may not change it (not the owner, or the owner's own row) or
  -- cannot see the target at all.
  execute format('select exists (select 1 from public.%I where %I = $1 and user_id = $2)',
                 p_table, target_column)
    into member_visible using p_target_id, member_id;
  if member_visible
     or (public.row_exists(target_table, p_target_id)
         and not case target_table
                   when 'projects' then public.can_read_project(p_target_id)
                   else public.can_read_client(p_target_id)
                 end) then
    raise exception 'permission denied for members of % %', target_table, p_target_id
      using errcode = '42501';
  end if;
end
$$;

-- One operation on another online table: plain writes of the granted columns; the grants
-- and policies decide which kinds each table takes.
create function private.apply_online_op(p_table text, p_id uuid, p_kind text, p_values jsonb)
returns void
language plpgsql
set search_path = ''
as $$
declare
  columns text[];
  changed integer;
begin
  if p_table in ('project_members', 'client_members') then
    perform private.apply_member_op(p_table, p_id, p_kind, p_values);
    return;
  end if;

  if p_kind = 'insert' then
    if not private.insert_row(p_table, p_id, private.client_columns(p_table, 'INSERT', p_values),
                              p_values, null) then
      raise exception 'a row % of % exists already', p_id, p_table using errcode = '23505';
    end if;
    return;
  elsif p_kind = 'update' then
    columns := private.client_columns(p_table, 'UPDATE', p_values);
    if cardinality(columns) = 0 then
      return;
    end if;
    changed := private.update_row(p_table, p_id, columns, p_values, null);
  elsif p_kind = 'delete' then
    execute format('delete from public.%I where id = $1', p_table) using p_id;
    get diagnostics changed = row_count;
  else
    perform private.invalid(format('%s takes no %s', p_table, p_kind));
  end if;

  if changed = 0 and public.row_exists(p_table, p_id) then
    raise exception 'permission denied for row % of %', p_id, p_table using errcode = '42501';
  end if;
end
$$;

-- Checks the shape of one operation and applies it.
create function private.apply_op(p_op jsonb) returns void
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

create function private.mutation_result(p_client_id jsonb, p_status text, p_code text default null,
                                        p_message text default null)
returns jsonb
language sql immutable
set search_path = ''
as $$
  select jsonb_build_object('client_id', p_client_id, 'status', p_status)
         || case when p_code is null then '{}'::jsonb
                 else jsonb_build_object('code', p_code, 'message', p_message) end
$$;

-- One mutation: logged first (which claims its client_id), then its operations in order,
-- all in one subtransaction.
create function private.apply_mutation(p_mutation jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  given_id jsonb := case when jsonb_typeof(p_mutation) = 'object' then p_mutation -> 'client_id' end;
  mutation_id uuid;
  op jsonb;
  failed_state text;
  failed_message text;
  failed_constraint text;
begin
  begin
    if jsonb_typeof(p_mutation) is distinct from 'object' then
      perform private.invalid('a mutation must be a JSON object');
    end if;
    if not private.is_uuid_text(given_id) then
      perform private.invalid('client_id must be a UUID');
    end if;
    mutation_id := (given_id #>> '{}')::uuid;
    if exists (select 1 from public.action_log l where l.client_id = mutation_id) then
      return private.mutation_result(given_id, 'duplicate');
    end if;

    if jsonb_typeof(p_mutation -> 'action') is distinct from 'string' then
      perform private.invalid('action must be a name');
    end if;
    if jsonb_typeof(p_mutation -> 'actor') is distinct from 'string'
       or (p_mutation ->> 'actor') not in ('user', 'ai', 'agent', 'system', 'meeting') then
      perform private.invalid(format('unknown actor %s', p_mutation -> 'actor'));
    end if;
    if jsonb_typeof(p_mutation -> 'ops') is distinct from 'array' then
      perform private.invalid('ops must be a list of operations');
    end if;
    if coalesce(jsonb_typeof(p_mutation -> 'entity_ids'), 'null') not in ('array', 'null')
       or exists (select 1 from jsonb_array_elements(coalesce(p_mutation -> 'entity_ids', '[]')) e
                  where not private.is_uuid_text(e)) then
      perform private.invalid('entity_ids must be a list of ids');
    end if;
    if coalesce(jsonb_typeof(p_mutation -> 'undoes'), 'null') <> 'null'
       and not private.is_uuid_text(p_mutation -> 'undoes') then
      perform private.invalid('undoes must be the client_id of a mutation');
    end if;

    insert into public.action_log (user_id, actor, action, payload, inverse, entity_ids, client_id, undoes)
    values (auth.uid(),
            p_mutation ->> 'actor',
            p_mutation ->> 'action',
            p_mutation -> 'payload',
            nullif(p_mutation -> 'inverse', 'null'::jsonb),
            array(select e::uuid
                  from jsonb_array_elements_text(coalesce(p_mutation -> 'entity_ids', '[]')) e),
            mutation_id,
            (p_mutation ->> 'undoes')::uuid);

    for op in select value from jsonb_array_elements(p_mutation -> 'ops') with ordinality order by ordinality loop
      perform private.apply_op(op);
    end loop;

    if p_mutation ->> 'undoes' is not null then
      update public.action_log l
         set undone_at = now()
       where l.client_id = (p_mutation ->> 'undoes')::uuid
         and l.user_id = auth.uid()
         and l.undone_at is null;
    end if;

    return private.mutation_result(given_id, 'applied');
  exception
    -- Cancellation and transient conflicts fail the whole request, so the client sends the
    -- batch again later instead of dropping a mutation that would have applied.
    when query_canceled or serialization_failure or deadlock_detected or lock_not_available then
      raise;
    when others then
      get stacked diagnostics failed_state = returned_sqlstate,
                              failed_message = message_text,
                              failed_constraint = constraint_name;
      -- Another transaction logged this client_id first: the mutation arrived twice.
      if failed_state = '23505' and failed_constraint = 'action_log_client_id_key' then
        return private.mutation_result(given_id, 'duplicate');
      end if;
      return private.mutation_result(given_id, 'rejected', failed_state, failed_message);
  end;
end
$$;

create function public.apply_mutations(batch jsonb) returns jsonb
language plpgsql
security invoker
set search_path = ''
as $$
declare
  results jsonb := '[]';
  mutation jsonb;
begin
  if auth.uid() is null then
    raise exception 'apply_mutations needs a signed-in caller' using errcode = '42501';
  end if;
  if jsonb_typeof(batch) is distinct from 'array' then
    raise exception 'batch must be a JSON array of mutations' using errcode = '22023';
  end if;
  for mutation in select value from jsonb_array_elements(batch) with ordinality order by ordinality loop
    results := results || jsonb_build_array(private.apply_mutation(mutation));
  end loop;
  return results;
end
$$;

revoke all on function public.apply_mutations(jsonb) from public, anon;
grant execute on function public.apply_mutations(jsonb) to authenticated, service_role;
grant execute on function
  private.is_synced_table(text), private.is_online_table(text), private.is_uuid_text(jsonb),
  private.invalid(text), private.client_columns(text, text, jsonb), private.column_list(text[], text),
  private.insert_row(text, uuid, text[], jsonb, jsonb), private.update_row(text, uuid, text[], jsonb, jsonb),
  private.lock_row(text, uuid), private.apply_synced_op(text, uuid, text, jsonb, text),
  private.apply_member_op(text, uuid, text, jsonb), private.apply_online_op(text, uuid, text, jsonb),
  private.apply_op(jsonb), private.mutation_result(jsonb, text, text, text), private.apply_mutation(jsonb)
  to authenticated, service_role;
