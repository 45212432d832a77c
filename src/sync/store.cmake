# Clock, row store, mutations, actions, undo, snapshot and the data service.
target_sources(kelu_sync PRIVATE
  Errors.h
  Hlc.cpp Hlc.h
  Mutation.cpp Mutation.h
  RowStore.cpp RowStore.h
  Action.cpp Action.h
  UndoHistory.cpp UndoHistory.h
  Snapshot.cpp Snapshot.h
  SyncSession.cpp SyncSession.h
  DataService.cpp DataService.h
  actions/Catalogue.cpp actions/Catalogue.h
  actions/PayloadRules.cpp actions/PayloadRules.h
  actions/Planning.h
  actions/ProfileActions.cpp actions/ProfileActions.h
  actions/TaskActions.cpp actions/TaskActions.h)
