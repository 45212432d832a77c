#!/usr/bin/env bash
# Usage (inside tests/support/with-keyring.sh): keyring_restart.sh PROBE APP_ID
# The database key and the refresh token live in the real Secret Service and survive a
# process restart; losing the database key costs the cache but not the start.
set -euo pipefail
probe="$1"
app_id="$2"

fail() { echo "keyring_restart: $*" >&2; exit 1; }

# QtKeychain loads libsecret at run time; without it there would be no Secret Service.
[[ "$(ldconfig -p)" == *"libsecret-1.so.0 "* ]] || fail "libsecret-1.so.0 not installed"

"$probe" write

# Both secrets are in the Secret Service, under the application id, and nowhere on disk.
key="$(secret-tool lookup server "$app_id" user local-db-key)" || fail "database key not in the Secret Service"
[[ "$key" =~ ^[0-9a-f]{64}$ ]] || fail "database key is not 64 lowercase hex digits"
secret-tool lookup server "$app_id" user refresh-token >/dev/null || fail "refresh token not in the Secret Service"
if grep -rqF "$key" "$HOME" --exclude-dir=keyrings 2>/dev/null; then
  fail "database key found in a plain file"
fi

"$probe" read          # a new process: same key, same content, same token
"$probe" forget-key    # key deleted: fresh empty database, no error
new_key="$(secret-tool lookup server "$app_id" user local-db-key)" || fail "no new database key stored"
[[ "$new_key" != "$key" ]] || fail "the deleted key came back"
"$probe" empty         # the new key opens the new file in the next process
echo "keyring_restart: ok"
