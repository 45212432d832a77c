#pragma once

#include "i18n/Language.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

namespace kelu::projects
{

// The colours of projects and areas, in the order the create form offers them. The first is
// the colour of a project created without one.
inline constexpr std::array<const char*, 6> kPalette = {"#8FA8FF", "#5CCB8A", "#F0B44C",
                                                        "#F07167", "#C49BF2", "#7FB4F5"};
QString defaultProjectColor();

// A project template in one interface language.
struct ProjectTemplate {
    QString key;            // "empty", "client", "launch"
    QString name;           // "Kundenprojekt"
    QStringList tasks;      // start task titles, in order
    QStringList milestones; // milestone titles, in order

    friend bool operator==(const ProjectTemplate&, const ProjectTemplate&) = default;
};

// The key of the template chosen when none is.
inline constexpr QStringView kDefaultTemplateKey = u"empty";

// Every template in the order the create form offers them, texts in `language`.
QList<ProjectTemplate> projectTemplates(i18n::Language language);
// Nothing for an unknown key.
std::optional<ProjectTemplate> projectTemplate(QStringView key, i18n::Language language);

// What a template option shows under its name: the start task titles joined by ", ", or
// "Ohne Start-Tasks" for none.
QString templateSummary(const ProjectTemplate& projectTemplate, i18n::Language language);
// The footer of the create form: "Ohne Start-Tasks", "1 Start-Task", "4 Start-Tasks".
QString startTaskCountText(i18n::Language language, int count);

// The `project.create` payload for a project made from `projectTemplate`: the template's
// start tasks; its milestones, the last one due on the target date (undated without one) and
// the others undated; the colour, or the default colour when it is empty.
QJsonObject projectCreatePayload(const QString& name, const QString& color,
                                 const std::optional<QString>& targetDate,
                                 const ProjectTemplate& projectTemplate);

// One of the month-end target dates the create form offers.
struct TargetDateChoice {
    QString date;  // YYYY-MM-DD, the last day of a month
    QString label; // "Ende Feb." / "End of Feb"

    friend bool operator==(const TargetDateChoice&, const TargetDateChoice&) = default;
};

// How close a month's end may come before the form offers the next month's instead.
inline constexpr int kMonthEndMinDays = 7;
inline constexpr int kTargetDateChoiceCount = 3;

// The ends of this month and the next two, or of the next three months when this month
// ends less than kMonthEndMinDays days after `today`.
QList<TargetDateChoice> targetDateChoices(QDate today, i18n::Language language);

} // namespace kelu::projects
