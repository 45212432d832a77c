#pragma once

#include "db/PgPool.h"

namespace kelu::backend
{

// One transaction on a connection of the gateway's own role, for the auth service's tables
// (the pool's runAs() switches to a client role, which must not see them). Rolls back unless
// committed.
class SqlTransaction
{
public:
    explicit SqlTransaction(PgConnection& connection) : m_connection(connection)
    {
        m_connection.exec("begin");
    }
    ~SqlTransaction()
    {
        if (m_done)
            return;
        try {
            m_connection.exec("rollback");
        } catch (...) {
            // A lost connection has already dropped the transaction.
        }
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit()
    {
        m_connection.exec("commit");
        m_done = true;
    }

private:
    PgConnection& m_connection;
    bool m_done = false;
};

} // namespace kelu::backend
