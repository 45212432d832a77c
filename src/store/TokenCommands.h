#pragma once

namespace kelu::store
{

class CommandTable;
class CredentialStore;

// auth_token_get / auth_token_set / auth_token_clear: the refresh token of the sign-in
// session, kept only in the credential store under the user name "refresh-token".
void registerTokenCommands(CommandTable& table, CredentialStore& credentials);

} // namespace kelu::store
