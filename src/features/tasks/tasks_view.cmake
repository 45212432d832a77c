# The tasks view without its drawing: list rules, reordering, held rows, the toast, the row
# and tab models, the composer's state and the view model the QML binds to.
kelu_module(kelu_tasks_view
  SOURCES
    HeldRows.cpp HeldRows.h
    TasksViewInputs.cpp TasksViewInputs.h
    ListKeys.cpp ListKeys.h
    QuickCaptureModel.cpp QuickCaptureModel.h
    TaskRowsListModel.h
    TaskRowsModel.cpp TaskRowsModel.h
    TaskRowsReorder.cpp TaskRowsReorder.h
    TasksViewActions.h
    TasksViewComposer.cpp TasksViewComposer.h
    TasksViewModel.cpp TasksViewModel.h
    TasksViewMatrix.cpp
    TasksViewRules.cpp TasksViewRules.h
    TasksViewTabs.cpp TasksViewTabs.h
    TaskDetailModel.cpp TaskDetailModel.h
    Toast.cpp Toast.h
  PUBLIC_LIBS kelu_tasks kelu_sync kelu_i18n Qt6::Core)
# Its view models are types of a QML module: their meta types go to its type registration.
qt_extract_metatypes(kelu_tasks_view)
