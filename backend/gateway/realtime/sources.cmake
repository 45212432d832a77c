# The realtime endpoint: the Phoenix frame codec, the postgres_changes vocabulary, the
# subscription registry, the listening connection and the hub that ties them to sockets.
set(KELU_GW_REALTIME_SOURCES
  realtime/ChannelAuth.cpp
  realtime/ChannelAuth.h
  realtime/OrderedRelease.h
  realtime/PgListener.cpp
  realtime/PgListener.h
  realtime/PhoenixMessage.cpp
  realtime/PhoenixMessage.h
  realtime/PhoenixSocket.cpp
  realtime/PhoenixSocket.h
  realtime/PostgresChanges.cpp
  realtime/PostgresChanges.h
  realtime/RealtimeHub.cpp
  realtime/RealtimeHub.h
  realtime/RealtimeLog.cpp
  realtime/RealtimeLog.h
  realtime/SubscriptionRegistry.cpp
  realtime/SubscriptionRegistry.h
)
