-- The application's tables.
--
-- The seven synced tables mirror the client's row store. They carry no foreign keys between
-- one another: an offline client may send a task before the backend knows its project, and
-- ids arrive from other users' devices. Only the columns naming a user point at auth.users.
-- Every synced row keeps `field_clock`, the stamp of the last winning write per field, and
-- the six pulled tables get `server_seq` from one global sequence, so that one pull cursor
-- serves them all.

-- Internal functions live in a schema the API does not expose; their callers get explicit
-- grants where they need them.
create schema if not exists private;
revoke all on schema private from public;
alter default privileges in schema private revoke execute on functions from public;

create sequence public.server_seq_seq as bigint;

-- Every change of a pulled row takes the next sequence number. `created_at` belongs to the
-- backend: an update never changes it.
create function private.stamp_change() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  new.server_seq := nextval('public.server_seq_seq');
  if tg_op = 'UPDATE' then
    new.created_at := old.created_at;
  end if;
  return new;
end
$$;

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  display_name text not null check (char_length(display_name) <= 80),
  locale text not null default 'de' check (locale in ('de', 'en')),
  timezone text not null default 'Europe/Berlin' check (char_length(timezone) between 1 and 64),
  dock_side text not null default 'right' check (dock_side in ('left', 'right')),
  settings jsonb not null default '{}' check (jsonb_typeof(settings) = 'object'),
  analytics_opt_in boolean not null default false,
  onboarding_done boolean not null default false,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  created_at timestamptz not null default now()
);

create table public.clients (
  id uuid primary key,
  owner_id uuid not null references auth.users (id) on delete cascade,
  name text not null check (char_length(name) between 1 and 120),
  color text not null default '#8FA8FF' check (color ~ '^#[0-9A-Fa-f]{6}$'),
  notes text check (char_length(notes) <= 2000),
  sort_key text not null default 'a0',
  archived_at timestamptz,
  deleted_at timestamptz,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  server_seq bigint not null,
  created_at timestamptz not null default now()
);

create table public.projects (
  id uuid primary key,
  owner_id uuid not null references auth.users (id) on delete cascade,
  name text not null check (char_length(name) between 1 and 120),
  color text not null default '#8FA8FF' check (color ~ '^#[0-9A-Fa-f]{6}$'),
  target_date date,
  status_override text check (status_override in ('critical', 'at_risk', 'on_track')),
  template_key text check (template_key in ('empty', 'client', 'launch')),
  client_id uuid,
  archived_at timestamptz,
  deleted_at timestamptz,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  server_seq bigint not null,
  created_at timestamptz not null default now()
);

create table public.milestones (
  id uuid primary key,
  project_id uuid not null,
  title text not null check (char_length(title) between 1 and 200),
  due_date date,
  done_at timestamptz,
  sort_key text not null default 'a0',
  deleted_at timestamptz,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  server_seq bigint not null,
  created_at timestamptz not null default now()
);

create table public.lists (
  id uuid primary key,
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null check (char_length(name) between 1 and 60),
  sort_key text not null default 'a0',
  client_id uuid,
  deleted_at timestamptz,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  server_seq bigint not null,
  created_at timestamptz not null default now()
);

create table public.tasks (
  id uuid primary key,
  -- A shared task outlives the account of the person who wrote it.
  created_by uuid default auth.uid() references auth.users (id) on delete set null,
  -- No reference: the assignee may come from another device's view of the members.
  assignee_id uuid,
  project_id uuid,
  list_id uuid,
  parent_task_id uuid,
  title text not null check (char_length(title) between 1 and 500),
  notes text check (char_length(notes) <= 20000),
  status text not null default 'todo' check (status in ('todo', 'doing', 'done')),
  priority integer not null default 0 check (priority between 0 and 3),
  due_date date,
  due_time time,
  duration_min integer check (duration_min between 5 and 1440),
  recurrence_rule text check (char_length(recurrence_rule) <= 500),
  source text not null default 'manual'
    check (source in ('manual', 'command', 'ai', 'google', 'meeting', 'mail')),
  sort_key text not null default 'a0',
  completed_at timestamptz,
  recurrence_origin_id uuid,
  created_at timestamptz not null default now(),
  deleted_at timestamptz,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  server_seq bigint not null
);

create table public.time_entries (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  task_id uuid not null,
  started_at timestamptz not null,
  ended_at timestamptz,
  deleted_at timestamptz,
  field_clock jsonb not null default '{}' check (jsonb_typeof(field_clock) = 'object'),
  server_seq bigint not null,
  created_at timestamptz not null default now()
);

do $$
declare
  t text;
begin
  foreach t in array array['clients', 'projects', 'milestones', 'lists', 'tasks', 'time_entries'] loop
    execute format('create trigger stamp_change before insert or update on public.%I '
                   'for each row execute function private.stamp_change()', t);
    execute format('create index %I on public.%I (server_seq)', t || '_server_seq_idx', t);
  end loop;
end
$$;

-- The columns that row-level security and the pull filter on.
create index clients_owner_id_idx on public.clients (owner_id);
create index projects_owner_id_idx on public.projects (owner_id);
create index projects_client_id_idx on public.projects (client_id);
create index milestones_project_id_idx on public.milestones (project_id);
create index lists_owner_id_idx on public.lists (owner_id);
create index lists_client_id_idx on public.lists (client_id);
create index tasks_created_by_idx on public.tasks (created_by);
create index tasks_assignee_id_idx on public.tasks (assignee_id);
create index tasks_project_id_idx on public.tasks (project_id);
create index tasks_list_id_idx on public.tasks (list_id);
create index time_entries_user_id_idx on public.time_entries (user_id);

-- Each new user gets a profile with the defaults; the display name starts as the local part
-- of the address.
create function private.create_profile() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  insert into public.profiles (id, display_name, locale, timezone, dock_side, settings,
                               analytics_opt_in, onboarding_done)
  values (new.id, coalesce(left(split_part(new.email, '@', 1), 80), ''), 'de', 'Europe/Berlin', 'right', '{}',
          false, false)
  on conflict (id) do nothing;
  return new;
end
$$;

create trigger create_profile
  after insert on auth.users
  for each row execute function private.create_profile();

-- Membership of shared projects and clients. These rows change only online, through the
-- member actions and the invitation functions.
create table public.project_members (
  project_id uuid not null references public.projects (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null check (role in ('owner', 'editor', 'viewer')),
  created_at timestamptz not null default now(),
  primary key (project_id, user_id)
);
create index project_members_user_id_idx on public.project_members (user_id);

create table public.client_members (
  client_id uuid not null references public.clients (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null check (role in ('owner', 'editor', 'viewer')),
  created_at timestamptz not null default now(),
  primary key (client_id, user_id)
);
create index client_members_user_id_idx on public.client_members (user_id);

-- The owner of a project or client is always its `owner` member, so that member lists and
-- the shared-with checks need not treat the owner apart.
create function private.add_owner_member() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if tg_table_name = 'projects' then
    insert into public.project_members (project_id, user_id, role)
    values (new.id, new.owner_id, 'owner')
    on conflict (project_id, user_id) do update set role = 'owner';
  else
    insert into public.client_members (client_id, user_id, role)
    values (new.id, new.owner_id, 'owner')
    on conflict (client_id, user_id) do update set role = 'owner';
  end if;
  return null;
end
$$;

create trigger add_owner_member
  after insert on public.projects
  for each row execute function private.add_owner_member();
create trigger add_owner_member
  after insert on public.clients
  for each row execute function private.add_owner_member();

create table public.project_invites (
  id uuid primary key default gen_random_uuid(),
  project_id uuid references public.projects (id) on delete cascade,
  client_id uuid references public.clients (id) on delete cascade,
  email text not null
    check (email = lower(email) and char_length(email) <= 254 and email ~ '^[^\s@]+@[^\s@]+\.[^\s@]+$'),
  role text not null check (role in ('editor', 'viewer')),
  invited_by uuid default auth.uid() references auth.users (id) on delete cascade,
  -- Only a hash of the invitation token is kept; the token itself travels in the mail.
  token_hash text unique,
  expires_at timestamptz not null default now() + interval '14 days',
  created_at timestamptz not null default now(),
  accepted_at timestamptz,
  check ((project_id is null) <> (client_id is null))
);
create index project_invites_project_id_idx on public.project_invites (project_id);
create index project_invites_client_id_idx on public.project_invites (client_id);

create table public.share_links (
  id uuid primary key default gen_random_uuid(),
  entity_type text not null default 'project_status' check (entity_type = 'project_status'),
  entity_id uuid not null,
  token text not null unique default encode(extensions.gen_random_bytes(32), 'hex'),
  expires_at timestamptz not null default now() + interval '14 days',
  revoked_at timestamptz,
  created_at timestamptz not null default now(),
  created_by uuid default auth.uid() references auth.users (id) on delete set null
);
create index share_links_entity_id_idx on public.share_links (entity_id);

create table public.notifications (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  kind text not null check (kind in ('task_assigned', 'invite', 'invite_accepted')),
  payload jsonb not null default '{}' check (jsonb_typeof(payload) = 'object'),
  read_at timestamptz,
  created_at timestamptz not null default now()
);
create index notifications_user_id_idx on public.notifications (user_id, created_at desc);

create table public.integrations (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  provider text not null check (provider in ('google')),
  status text not null default 'active' check (status in ('active', 'error', 'revoked')),
  account_email text,
  last_sync_at timestamptz,
  last_error text,
  tasks_config jsonb,
  settings jsonb not null default '{}' check (jsonb_typeof(settings) = 'object'),
  created_at timestamptz not null default now(),
  unique (user_id, provider)
);

create table public.calendar_events (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  integration_id uuid references public.integrations (id) on delete cascade,
  calendar_id text not null,
  calendar_name text,
  external_id text not null,
  title text,
  starts_at timestamptz not null,
  ends_at timestamptz not null,
  all_day boolean not null default false,
  start_date date,
  end_date date,
  busy boolean not null default true,
  location text,
  meeting_url text,
  html_link text,
  unique (user_id, calendar_id, external_id)
);
create index calendar_events_user_time_idx on public.calendar_events (user_id, starts_at);

create table public.account_deletions (
  user_id uuid primary key references auth.users (id) on delete cascade,
  requested_at timestamptz not null default now(),
  due_at timestamptz not null
);

-- One row per applied mutation: the history the client shows, and the record that makes a
-- resent mutation (same client_id) a duplicate.
create table public.action_log (
  id bigint generated always as identity primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  actor text not null check (actor in ('user', 'ai', 'agent', 'system', 'meeting')),
  action text not null,
  payload jsonb,
  inverse jsonb,
  entity_ids uuid[] not null default '{}',
  client_id uuid unique,
  undoes uuid,
  created_at timestamptz not null default now(),
  undone_at timestamptz
);
create index action_log_user_id_idx on public.action_log (user_id, created_at desc);
create index action_log_entity_ids_idx on public.action_log using gin (entity_ids);
