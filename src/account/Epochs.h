#pragma once

#include <QtGlobal>

#include <memory>

namespace kelu::account
{

// Tells a step that resumes after a wait whether what it began for still stands. The
// session epoch ends with every new sign-in attempt, a cancel, a sign-out or a stop; the
// token epoch with every acceptance of new tokens, so an older refresh cannot overwrite a
// newer session. A ticket whose owner is gone is never current.
class Epochs
{
    struct Counters {
        quint64 session = 0;
        quint64 tokens = 0;
    };

public:
    class Ticket
    {
    public:
        // Nothing ended the session since the ticket was taken.
        bool sameSession() const
        {
            const auto c = m_counters.lock();
            return c && c->session == m_session;
        }
        // Nor were other tokens accepted.
        bool sameTokens() const
        {
            const auto c = m_counters.lock();
            return c && c->session == m_session && c->tokens == m_tokens;
        }

    private:
        friend class Epochs;
        std::weak_ptr<const Counters> m_counters;
        quint64 m_session = 0;
        quint64 m_tokens = 0;
    };

    Ticket ticket() const
    {
        Ticket t;
        t.m_counters = m_counters;
        t.m_session = m_counters->session;
        t.m_tokens = m_counters->tokens;
        return t;
    }
    void endSession() { ++m_counters->session; }
    void newTokens() { ++m_counters->tokens; }

private:
    std::shared_ptr<Counters> m_counters = std::make_shared<Counters>();
};

} // namespace kelu::account
