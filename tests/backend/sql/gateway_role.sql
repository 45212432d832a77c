-- The gateway's login role: it reaches data only by taking on a request's role under that
-- request's claims, exactly as the gateway does per transaction.
begin;
\ir support/fixtures.psql
select plan(7);

create extension if not exists dblink;
select format('host=%s dbname=%s user=kelu_gateway', current_setting('unix_socket_directories'), current_database())
  as gateway_conn \gset
select dblink_connect('gw', :'gateway_conn') \gset

select is((select t.u from dblink('gw', 'select current_user::text') as t(u text)), 'kelu_gateway',
          'the gateway logs in as kelu_gateway');

-- A user the gateway created through its auth endpoints (it may write auth.users).
select gen_random_uuid() as user_id, gen_random_uuid() as task, gen_random_uuid() as mutation \gset
select dblink_exec('gw', format('insert into auth.users (id, email) values (%L, %L)', :'user_id', 'gw-user@example.com')) \gset

-- One request: a transaction with the caller's claims and role.
select dblink_exec('gw', 'begin') \gset
select * from dblink('gw', format($$select set_config('request.jwt.claims', %L, true), set_config('role', 'authenticated', true)$$,
                                  json_build_object('sub', :'user_id', 'role', 'authenticated')::text))
  as t(claims text, role text) \gset
select is(
  (select r::jsonb from dblink('gw', format('select public.apply_mutations(batch => %L::jsonb)::text',
       jsonb_build_array(pg_temp.mutation(jsonb_build_array(
         pg_temp.op('tasks', :'task', 'insert', jsonb_build_object('title', 'via gateway', 'created_by', :'user_id'), pg_temp.hlc(1))),
         :'mutation'))::text)) as t(r text)),
  jsonb_build_array(jsonb_build_object('client_id', :'mutation', 'status', 'applied')),
  'under a user''s claims and role authenticated, apply_mutations works');
select is((select n from dblink('gw', 'select count(*)::int from public.tasks') as t(n int)), 1,
          '... and the user reads the row within that transaction');
select dblink_exec('gw', 'rollback') \gset

select throws_ok($$select * from dblink('gw', 'select count(*) from public.tasks') as t(n bigint)$$,
                 '42501', null, 'the login role itself reads no data');
select dblink_exec('gw', 'begin') \gset
select dblink_exec('gw', 'set local role anon') \gset
select throws_ok($$select * from dblink('gw', 'select count(*) from public.tasks') as t(n bigint)$$,
                 '42501', null, 'anon reads no data');
select dblink_exec('gw', 'rollback') \gset
select throws_ok($$select dblink_exec('gw', 'set role service_role')$$,
                 '42501', null, 'the gateway cannot take on the service role');
select throws_ok($$select dblink_exec('gw', 'set role postgres')$$,
                 '42501', null, 'nor the superuser');

-- Leave the shared database as it was (the gateway itself deletes no accounts).
select dblink_connect('admin', format('host=%s dbname=%s user=postgres',
                                      current_setting('unix_socket_directories'), current_database())) \gset
select dblink_exec('admin', format('delete from auth.users where id = %L', :'user_id')) \gset
select dblink_disconnect('gw'), dblink_disconnect('admin') \gset

select * from finish();
rollback;
