#pragma once

// The system's reports that the network went away or came back.

#include <functional>
#include <optional>

namespace kelu::sync
{

// Subscribes a listener (true: the network is back, false: it is gone); answers the function
// that unsubscribes.
using NetworkListener = std::function<void(bool reachable)>;
using NetworkNotices = std::function<std::function<void()>(NetworkListener)>;

// Notices from the operating system's network information, where Qt has a backend for it
// (NetworkManager on Linux, the network list manager on Windows). Without one there are no
// notices: the sync engine then learns of the network from its own requests.
NetworkNotices systemNetworkNotices();

// Turns the system's reachability reports into notices: "gone" when it becomes
// disconnected, "back" when it is connected again; reports of an unknown state and repeats
// say nothing.
class ReachabilityEdges
{
public:
    enum class Level { Unknown, Disconnected, Connected };
    // The notice this report gives, if any.
    std::optional<bool> report(Level level);

private:
    bool m_gone = false;
};

} // namespace kelu::sync
