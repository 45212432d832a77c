// Drives the gateway with the hosted service's own JavaScript client, the way another
// program would: REST reads with the filters our client uses, an rpc, an error, and a
// realtime subscription that must see the change the rpc makes. Prints one JSON object with
// what each step saw; the C++ test that starts the gateway judges it.
//
// Environment: KELU_URL, KELU_KEY (publishable key), KELU_TOKEN (a user's access token),
// KELU_BATCH (file with the apply_mutations batch that creates KELU_TASK_ID), KELU_VSN
// (realtime protocol version, empty for the client's default).
import { readFileSync } from 'node:fs';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const env = process.env;
const batch = JSON.parse(readFileSync(env.KELU_BATCH, 'utf8'));
const taskId = env.KELU_TASK_ID;
const realtime = { transport: WebSocket };
if (env.KELU_VSN) realtime.vsn = env.KELU_VSN;

const client = createClient(env.KELU_URL, env.KELU_KEY, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  global: { headers: { Authorization: `Bearer ${env.KELU_TOKEN}` } },
  realtime,
});
client.realtime.setAuth(env.KELU_TOKEN);

const seen = { vsn: client.realtime.vsn ?? null };
const brief = (error) => (error ? { code: error.code ?? null, message: error.message ?? String(error) } : null);

function withTimeout(promise, ms, what) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms)),
  ]);
}

try {
  // Realtime first, so the change the rpc makes has somebody to reach.
  let onChange;
  const changed = new Promise((resolve) => { onChange = resolve; });
  const channel = client
    .channel('sync')
    .on('postgres_changes', { event: '*', schema: 'public', table: 'tasks' }, (change) => {
      if (change?.new?.id === taskId || change?.old?.id === taskId) onChange(change);
    });
  seen.subscribe = await withTimeout(
    new Promise((resolve) => channel.subscribe((status, error) => {
      if (status !== 'SUBSCRIBED' && status !== 'CHANNEL_ERROR' && status !== 'TIMED_OUT' && status !== 'CLOSED') return;
      resolve({ status, error: error ? String(error.message ?? error) : null });
    })),
    10000, 'the subscription');

  const rpc = await client.rpc('apply_mutations', { batch });
  seen.rpc = { error: brief(rpc.error), statuses: (rpc.data ?? []).map((r) => r.status) };

  const change = await withTimeout(changed, 10000, 'the change').catch((e) => ({ error: e.message }));
  seen.change = change.error ? { error: change.error } : { eventType: change.eventType, table: change.table };

  const list = await client.from('tasks').select('id,title,server_seq').gt('server_seq', 0)
    .order('server_seq').limit(100);
  seen.select = { error: brief(list.error), ids: (list.data ?? []).map((r) => r.id) };

  const one = await client.from('tasks').select('id,title').in('id', [taskId]).eq('id', taskId).maybeSingle();
  seen.filtered = { error: brief(one.error), title: one.data?.title ?? null };

  const missing = await client.from('no_such_table').select('*');
  seen.missingTable = { error: brief(missing.error), status: missing.status, data: missing.data ?? null };

  await client.removeChannel(channel);
} catch (e) {
  seen.failure = String(e?.stack ?? e);
}
process.stdout.write(JSON.stringify(seen) + '\n');
process.exit(0);
