-- The auth service's own state: e-mail sign-in codes, PKCE flow states, sessions with their
-- rotating refresh tokens, second factors and rate-limit counters.
--
-- Only the gateway's login role works with these tables. The roles requests run as (anon,
-- authenticated) get nothing here, so no query a client can shape ever reaches a code, a token
-- hash or a factor secret. Codes and tokens are stored only as SHA-256 digests (hex): a copy of
-- the database does not let anyone sign in. Times come from the gateway's clock, not now(), so
-- expiry follows one clock.

-- One pending sign-in code per account; a new request replaces the old code.
create table auth.otp_codes (
  user_id uuid primary key references auth.users (id) on delete cascade,
  -- keyed SHA-256 of the six digits: a bare digest of a six-digit number is undone by trying
  -- all million of them, the key (held by the gateway only) prevents that.
  code_hash text not null check (code_hash ~ '^[0-9a-f]{64}$'),
  code_challenge text not null check (code_challenge ~ '^[A-Za-z0-9_-]{43}$'),
  created_at timestamptz not null,
  expires_at timestamptz not null,
  attempts integer not null default 0 check (attempts >= 0)
);

-- A verified sign-in waiting for the app to redeem its code with the PKCE verifier.
create table auth.flow_state (
  id uuid primary key default gen_random_uuid(),
  auth_code_hash text not null unique check (auth_code_hash ~ '^[0-9a-f]{64}$'),
  user_id uuid not null references auth.users (id) on delete cascade,
  code_challenge text not null check (code_challenge ~ '^[A-Za-z0-9_-]{43}$'),
  created_at timestamptz not null,
  used_at timestamptz
);
create index flow_state_created_at on auth.flow_state (created_at);

create table auth.mfa_factors (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  friendly_name text,
  factor_type text not null check (factor_type in ('totp')),
  status text not null default 'unverified' check (status in ('unverified', 'verified')),
  -- The TOTP key sealed with AES-256-GCM under a key derived from the gateway's secret (hex of
  -- nonce, ciphertext and tag); the factor id is bound into the seal.
  secret_sealed text not null check (secret_sealed ~ '^[0-9a-f]+$'),
  -- The last time step whose code was accepted: a code is good for one sign-in only.
  last_used_step bigint,
  created_at timestamptz not null,
  updated_at timestamptz not null
);
create index mfa_factors_user on auth.mfa_factors (user_id);

create table auth.mfa_challenges (
  id uuid primary key default gen_random_uuid(),
  factor_id uuid not null references auth.mfa_factors (id) on delete cascade,
  created_at timestamptz not null,
  verified_at timestamptz
);
create index mfa_challenges_factor on auth.mfa_challenges (factor_id);

-- One signed-in device. Its refresh tokens form one family: reuse of a spent token revokes the
-- whole session.
create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  aal text not null default 'aal1' check (aal in ('aal1', 'aal2')),
  factor_id uuid references auth.mfa_factors (id) on delete set null,
  created_at timestamptz not null,
  -- when a second factor raised the session to aal2
  raised_at timestamptz,
  revoked_at timestamptz
);
create index sessions_user on auth.sessions (user_id);

create table auth.refresh_tokens (
  id bigint generated always as identity primary key,
  token_hash text not null unique check (token_hash ~ '^[0-9a-f]{64}$'),
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent_id bigint references auth.refresh_tokens (id) on delete set null,
  created_at timestamptz not null,
  -- set when the token was exchanged for its successor
  used_at timestamptz,
  -- set when the token was withdrawn without being used (session raised to aal2, sign-out)
  revoked_at timestamptz
);
create index refresh_tokens_session on auth.refresh_tokens (session_id);

-- Counters for rate limits: `count` events since `window_start`; a window that has run out
-- starts again with the next event.
create table auth.rate_limits (
  key text primary key,
  window_start timestamptz not null,
  count integer not null check (count >= 0)
);

do $$
declare
  t text;
begin
  foreach t in array array['otp_codes', 'flow_state', 'mfa_factors', 'mfa_challenges', 'sessions',
                           'refresh_tokens', 'rate_limits']
  loop
    execute format('revoke all on table auth.%I from public, anon, authenticated, service_role', t);
    execute format('grant select, insert, update, delete on table auth.%I to kelu_gateway', t);
  end loop;
end
$$;
