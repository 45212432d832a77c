-- What the hosted platform provides before any application migration runs: the API roles,
-- the auth schema with its users, and the functions that read the caller's JWT claims. The
-- application migrations rely on nothing else, so they run unchanged on the hosted service.

-- Roles are cluster-wide; a second database of the same cluster finds them already there.
do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  -- As on the hosted service, the service role is not bound by row-level security; the
  -- backend's own functions (invitations, account deletion) act through it.
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  -- The gateway logs in with this role and takes on anon or authenticated per request
  -- (set_config('role', ...)), the way the hosted API's authenticator role does.
  if not exists (select from pg_roles where rolname = 'kelu_gateway') then
    create role kelu_gateway login noinherit;
  end if;
end
$$;

grant anon, authenticated to kelu_gateway;

-- Extensions live in their own schema, as on the hosted service.
create schema if not exists extensions;
grant usage on schema extensions to anon, authenticated, service_role;
create extension if not exists pgcrypto with schema extensions;

create schema if not exists auth;
revoke all on schema auth from public;
grant usage on schema auth to anon, authenticated, service_role, kelu_gateway;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null unique check (email = lower(email)),
  created_at timestamptz not null default now(),
  last_sign_in_at timestamptz
);

-- Addresses are compared case-insensitively everywhere, so they are stored lower-cased.
create or replace function auth.lowercase_email() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.email := lower(new.email);
  return new;
end
$$;

drop trigger if exists users_lowercase_email on auth.users;
create trigger users_lowercase_email
  before insert or update of email on auth.users
  for each row execute function auth.lowercase_email();

revoke all on table auth.users from public, anon, authenticated;
grant select, insert, update on table auth.users to kelu_gateway;
grant all on table auth.users to service_role;

-- The claims of the current request, as the API sets them per transaction. The single-claim
-- setting is the older form of the same thing and still honoured.
create or replace function auth.jwt() returns jsonb
language sql stable
set search_path = ''
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')
  )::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable
set search_path = ''
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

create or replace function auth.role() returns text
language sql stable
set search_path = ''
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )::text
$$;

revoke all on function auth.jwt(), auth.uid(), auth.role() from public;
grant execute on function auth.jwt(), auth.uid(), auth.role()
  to anon, authenticated, service_role, kelu_gateway;
