# dates sources: due labels, suggested time, quick picks, typed dates, date words, repeat presets.
target_sources(kelu_tasks PRIVATE
  DateWords.cpp DateWords.h
  DueLabels.cpp DueLabels.h
  QuickPicks.cpp QuickPicks.h
  RepeatPresets.cpp RepeatPresets.h
  TypedDates.cpp TypedDates.h)
