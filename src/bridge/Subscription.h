#pragma once

#include <functional>
#include <utility>
#include <memory>

namespace kelu::bridge
{

// Ends an event subscription when asked or when destroyed, so no handler outlives the
// view that holds it. Move-only.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : m_end(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            end();
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { end(); }

    void end()
    {
        if (auto f = std::exchange(m_end, nullptr))
            f();
    }
    bool active() const { return static_cast<bool>(m_end); }

private:
    std::function<void()> m_end;
};

} // namespace kelu::bridge
