# inputs sources: the title field with date and project tokens, the project search behind it,
# the date picker with its month grid, and the due button's label and commit. Their texts
# come from the shared text tables.
target_sources(kelu_tasks PRIVATE
  DatePickerModel.cpp DatePickerModel.h
  DueButton.cpp DueButton.h
  InlineTokenField.cpp InlineTokenField.h
  InlineTokens.cpp InlineTokens.h
  InputTexts.cpp InputTexts.h
  MonthGrid.cpp MonthGrid.h
  ProjectSearch.cpp ProjectSearch.h
  RowsModel.h)
target_link_libraries(kelu_tasks PUBLIC kelu_i18n)
