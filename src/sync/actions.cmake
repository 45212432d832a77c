# catalogue sources: the named actions besides task.update and profile.update.
target_sources(kelu_sync PRIVATE
  actions/CatalogueSupport.cpp actions/CatalogueSupport.h
  actions/ListClientActions.cpp actions/ListClientActions.h
  actions/OnlineActions.cpp actions/OnlineActions.h
  actions/ProjectActions.cpp actions/ProjectActions.h
  actions/TaskLifecycleActions.cpp actions/TaskLifecycleActions.h
  actions/TimeActions.cpp actions/TimeActions.h)
