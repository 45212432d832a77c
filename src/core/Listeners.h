#pragma once

#include "core/Logging.h"

#include <QtGlobal>
#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace kelu::core
{

// A list of callbacks. Adding one answers the function that removes it again; that
// function may outlive the list and may be called from inside a callback.
template <typename... Args> class Listeners
{
public:
    using Fn = std::function<void(Args...)>;

    std::function<void()> add(Fn fn)
    {
        const quint64 id = m_state->next++;
        m_state->fns.emplace(id, std::make_shared<Fn>(std::move(fn)));
        return [weak = std::weak_ptr<State>(m_state), id] {
            if (auto state = weak.lock())
                state->fns.erase(id);
        };
    }

    // Calls every listener present when the call began and not removed since. A listener
    // that throws is logged and passed over: the change it reports has happened anyway.
    void notify(Args... args) const
    {
        const std::shared_ptr<State> state = m_state;
        const auto current = state->fns;
        for (const auto& [id, fn] : current) {
            if (!state->fns.contains(id))
                continue;
            try {
                (*fn)(args...);
            } catch (const std::exception& e) {
                qCWarning(lcCore) << "listener failed:" << e.what();
            } catch (...) {
                qCWarning(lcCore) << "listener failed";
            }
        }
    }

    void clear() { m_state->fns.clear(); }
    bool isEmpty() const { return m_state->fns.empty(); }

private:
    struct State {
        quint64 next = 0;
        std::map<quint64, std::shared_ptr<Fn>> fns;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kelu::core
