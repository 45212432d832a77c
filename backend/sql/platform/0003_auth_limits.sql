-- Bounds on sessions and on guessing.
--
-- A session ends 30 days after its last refresh and 90 days after the sign-in, whatever
-- happens in between; access tokens are checked against their session on use, so a revoked or
-- ended session stops working at once, not when its last token runs out.

alter table auth.sessions add column if not exists refreshed_at timestamptz;

-- Whether a session with these times is still good at `at`. The one rule for every place that
-- asks: refresh, the check of access tokens on use, the endpoints that act on a session.
create or replace function auth.session_live(created_at timestamptz, refreshed_at timestamptz,
                                             revoked_at timestamptz, at timestamptz)
returns boolean
language sql immutable
set search_path = ''
as $$
  select revoked_at is null
     and created_at > at - interval '90 days'
     and coalesce(refreshed_at, created_at) > at - interval '30 days'
$$;

revoke all on function auth.session_live(timestamptz, timestamptz, timestamptz, timestamptz) from public;
grant execute on function auth.session_live(timestamptz, timestamptz, timestamptz, timestamptz)
  to kelu_gateway;

-- Counters whose window ran out long ago are deleted now and then; the index finds them.
create index if not exists rate_limits_window_start on auth.rate_limits (window_start);
