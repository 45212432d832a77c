/*
 * Covers what the form for a new project offers and whether the resulting payload is accepted by
 * the action catalogue. The target dates, templates and texts come from functions that need only a
 * day, a language or a template. projectCreatePayload then joins a name, colour, target and
 * template into one JSON object, which the fixture turns into a mutation and applies to its store.
 * Mutations made within one test share that store, clock and id counter, so later ones add to the
 * rows of earlier ones.
 */
#include "ProjectsTestSupport.h"

#include "core/Clock.h"
#include "features/projects/ProjectTemplates.h"
#include "sync/actions/Action.h"
#include "sync/actions/Catalogue.h"
#include "sync/domain/Hlc.h"
#include "sync/domain/RowStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

namespace kelu::projects::test
{
namespace
{

constexpr auto De = i18n::Language::German;
constexpr auto En = i18n::Language::English;

TEST(TargetDateChoices, EndsOfThreeMonthsSkippingAMonthAboutToEnd)
{
    struct Case {
        QDate today;
        QStringList dates;
    };
    // The current month is offered only if at least 7 days of it remain: 31 - 24 = 7 keeps
    // January, 31 - 25 = 6 drops it. From the first month offered, three month ends follow, across
    // the year's end and with 29 February in a leap year. On 28 December only 3 days remain, so
    // the list starts with January of the next year.
    const Case cases[] = {
        {QDate(2025, 1, 24), {u"2025-01-31"_s, u"2025-02-28"_s, u"2025-03-31"_s}}, // 7 days left
        {QDate(2025, 1, 25), {u"2025-02-28"_s, u"2025-03-31"_s, u"2025-04-30"_s}}, // 6 days left
        {QDate(2025, 1, 26), {u"2025-02-28"_s, u"2025-03-31"_s, u"2025-04-30"_s}},
        {QDate(2025, 1, 31), {u"2025-02-28"_s, u"2025-03-31"_s, u"2025-04-30"_s}}, // the last day
        {QDate(2025, 2, 1), {u"2025-02-28"_s, u"2025-03-31"_s, u"2025-04-30"_s}},
        {QDate(2024, 1, 26), {u"2024-02-29"_s, u"2024-03-31"_s, u"2024-04-30"_s}}, // leap year
        {QDate(2024, 12, 10), {u"2024-12-31"_s, u"2025-01-31"_s, u"2025-02-28"_s}},
        {QDate(2025, 12, 28), {u"2026-01-31"_s, u"2026-02-28"_s, u"2026-03-31"_s}},
        {QDate(2025, 11, 30), {u"2025-12-31"_s, u"2026-01-31"_s, u"2026-02-28"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        // Only the dates are collected here, in the order offered; the labels depend on the
        // language and are checked separately.
        QStringList dates;
        for (const TargetDateChoice& choice : targetDateChoices(c.today, De))
            dates.append(choice.date);
        EXPECT_EQ(dates, c.dates);
    }
}

TEST(TargetDateChoices, LabelledWithTheShortMonthInTheLanguage)
{
    QStringList english;
    for (const TargetDateChoice& choice : targetDateChoices(QDate(2025, 12, 28), En))
        english.append(choice.label);
    // These three dates lie in the following year, yet the label gives the month alone.
    EXPECT_EQ(english, (QStringList{u"End of Jan"_s, u"End of Feb"_s, u"End of Mar"_s}));

    const QList<TargetDateChoice> german = targetDateChoices(QDate(2025, 2, 10), De);
    // The lines below index the list, so a wrong size has to end the test here.
    ASSERT_EQ(german.size(), 3);
    // Only the beginning is compared, so whatever ending the locale data gives the short month,
    // such as a dot, is accepted.
    EXPECT_TRUE(german[0].label.startsWith(u"Ende Feb"_s)) << german[0].label.toStdString();
    EXPECT_TRUE(german[1].label.startsWith(u"Ende Mär"_s)) << german[1].label.toStdString();
    EXPECT_TRUE(german[2].label.startsWith(u"Ende Apr"_s)) << german[2].label.toStdString();
}

TEST(ProjectTemplates, NamesTasksAndMilestonesInBothLanguages)
{
    const QList<ProjectTemplate> german = projectTemplates(De);
    const QList<ProjectTemplate> english = projectTemplates(En);
    // The full lists are compared, so order, keys and texts are all fixed. The keys are the same
    // in both languages because a project stores the key; only the texts change.
    EXPECT_EQ(german, (QList<ProjectTemplate>{
                          {u"empty"_s, u"Leer"_s, {}, {}},
                          {u"client"_s,
                           u"Kundenprojekt"_s,
                           {u"Kick-off"_s, u"Anforderungen"_s, u"Angebot"_s, u"Zugänge"_s},
                           {u"Angebot angenommen"_s, u"Abnahme"_s}},
                          {u"launch"_s,
                           u"Produkt-Launch"_s,
                           {u"Positionierung"_s, u"Landingpage"_s, u"Launch-Mail"_s, u"Beta"_s},
                           {u"Beta-Start"_s, u"Launch"_s}},
                      }));
    EXPECT_EQ(english, (QList<ProjectTemplate>{
                           {u"empty"_s, u"Blank"_s, {}, {}},
                           {u"client"_s,
                            u"Client project"_s,
                            {u"Kick-off"_s, u"Requirements"_s, u"Proposal"_s, u"Access"_s},
                            {u"Proposal accepted"_s, u"Sign-off"_s}},
                           {u"launch"_s,
                            u"Product launch"_s,
                            {u"Positioning"_s, u"Landing page"_s, u"Launch email"_s, u"Beta"_s},
                            {u"Beta start"_s, u"Launch"_s}},
                       }));
    EXPECT_EQ(projectTemplate(u"launch", En), english[2]);
    // An unknown key gives no template, so a caller has to check the result before using it unless
    // the key is known to exist.
    EXPECT_EQ(projectTemplate(u"agency", En), std::nullopt);
    // The default is the template without tasks and milestones, so a project created without a
    // choice starts blank.
    EXPECT_EQ(projectTemplate(kDefaultTemplateKey, De), german[0]);

    // With no tasks to list, the summary falls back to a phrase instead of an empty text.
    // Otherwise it joins the task titles with commas and leaves the milestones out.
    EXPECT_EQ(templateSummary(german[0], De), u"Ohne Start-Tasks"_s);
    EXPECT_EQ(templateSummary(english[0], En), u"No starter tasks"_s);
    EXPECT_EQ(templateSummary(german[1], De), u"Kick-off, Anforderungen, Angebot, Zugänge"_s);
    // Zero uses the same phrase as the summary of the blank template, and one has its own singular
    // form.
    EXPECT_EQ(startTaskCountText(De, 0), u"Ohne Start-Tasks"_s);
    EXPECT_EQ(startTaskCountText(De, 1), u"1 Start-Task"_s);
    EXPECT_EQ(startTaskCountText(De, 4), u"4 Start-Tasks"_s);
    EXPECT_EQ(startTaskCountText(En, 4), u"4 starter tasks"_s);
}

TEST(ProjectTemplates, ThePaletteStartsWithTheDefaultColour)
{
    // The colour the form falls back on and the one in the sync defaults must not drift apart.
    EXPECT_EQ(defaultProjectColor(), QLatin1String(sync::defaults::kColor));
    // The view model's submitCreate picks a colour by its index in this palette, so the size
    // bounds the valid indexes.
    EXPECT_EQ(kPalette.size(), 6u);
}

// A device with the real action catalogue: payloads are checked and planned as the data
// service does it, and the rows land in a store.
class ProjectCreatePayload : public ::testing::Test
{
protected:
    // The mutation is planned against the store as it stands and applied only afterwards. On
    // return the rows can be read, and the returned ops hold the ids under which to find them.
    sync::Mutation dispatch(const QString& action, const QJsonObject& payload)
    {
        sync::Mutation m = sync::buildMutation(sync::standardCatalogue().require(action), payload,
                                               sync::BuildContext{u"0190a000-0000-7000-8000-0000000000aa"_s,
                                                                  sync::Actor::User, store, hlc, ids, clock});
        store.apply(m);
        return m;
    }

    // The clock must stay the first member: the store and the Hlc take it in their initializers,
    // and members are initialized in the order of declaration.
    core::ManualClock clock{1'736'931'600'000};
    sync::RowStore store{clock};
    sync::Hlc hlc{clock, u"dev"_s};
    // The counter sits behind a shared pointer, so copies of this callable go on counting together
    // and never hand out the same id twice.
    sync::IdSource ids = [next = std::make_shared<int>(0)] {
        // The number is padded with zeros to 12 digits: the first id ends in 000000000001, and
        // each test starts there again with a new fixture.
        return QStringLiteral("00000000-0000-7000-8000-%1").arg(++*next, 12, 10, QLatin1Char('0'));
    };
};

TEST_F(ProjectCreatePayload, ClientTemplateWithTargetInBothLanguages)
{
    struct Case {
        i18n::Language language;
        QStringList tasks;
        QString firstMilestone;
        QString lastMilestone;
    };
    const Case cases[] = {
        {De,
         {u"Kick-off"_s, u"Anforderungen"_s, u"Angebot"_s, u"Zugänge"_s},
         u"Angebot angenommen"_s,
         u"Abnahme"_s},
        {En,
         {u"Kick-off"_s, u"Requirements"_s, u"Proposal"_s, u"Access"_s},
         u"Proposal accepted"_s,
         u"Sign-off"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(i18n::languageCode(c.language).toStdString());
        // The template can be dereferenced directly because "client" exists in both languages.
        const QJsonObject payload = projectCreatePayload(u"Relaunch"_s, u"#F07167"_s, u"2025-03-31"_s,
                                                         *projectTemplate(u"client", c.language));
        QJsonArray tasks;
        for (const QString& title : c.tasks)
            tasks.append(QJsonObject{{u"title"_s, title}});
        // Comparing the whole object also catches an extra key. The target appears twice: as the
        // project's own date and as the due date of the last milestone, while the first milestone
        // gets an explicit null.
        EXPECT_EQ(
            payload,
            (QJsonObject{
                {u"name"_s, u"Relaunch"_s},
                {u"color"_s, u"#F07167"_s},
                {u"target_date"_s, u"2025-03-31"_s},
                {u"template_key"_s, u"client"_s},
                {u"tasks"_s, tasks},
                {u"milestones"_s,
                 QJsonArray{QJsonObject{{u"title"_s, c.firstMilestone}, {u"due_date"_s, QJsonValue()}},
                            QJsonObject{{u"title"_s, c.lastMilestone}, {u"due_date"_s, u"2025-03-31"_s}}}},
            }));

        // Both languages run in one fixture, so the second pass adds another seven rows. The
        // checks below therefore look rows up by the ids of this mutation instead of counting the
        // store.
        const sync::Mutation m = dispatch(u"project.create"_s, payload);
        // The project, four undated start tasks and two milestones: seven rows, all undone together.
        ASSERT_EQ(m.ops.size(), 7);
        // The order of the ops is relied on below: the project is at 0, the tasks at 1 to 4, the
        // milestones at 5 and 6.
        const QString projectId = m.ops[0].id;
        EXPECT_EQ(store.get(u"projects"_s, projectId)->value(u"template_key"), u"client"_s);
        for (int i = 1; i <= 4; ++i) {
            const QJsonObject row = *store.get(u"tasks"_s, m.ops[i].id);
            // Op 0 is the project, so task i matches title i - 1. This also proves that the
            // template's order is kept.
            EXPECT_EQ(row.value(u"title"), c.tasks[i - 1]);
            EXPECT_EQ(row.value(u"project_id"), projectId);
            // Accepts a null as well as an absent due date; the check for the milestone below
            // insists on null.
            EXPECT_FALSE(row.value(u"due_date").isString());
        }
        EXPECT_EQ(store.get(u"milestones"_s, m.ops[5].id)->value(u"due_date"), QJsonValue());
        EXPECT_EQ(store.get(u"milestones"_s, m.ops[6].id)->value(u"due_date"), u"2025-03-31"_s);
        ASSERT_TRUE(m.inverse.has_value());
        // The inverse has to name the created tasks and milestones as well, so that undoing the
        // project leaves none of them behind.
        EXPECT_EQ(m.inverse->payload.value(u"task_ids").toArray().size(), 4);
        EXPECT_EQ(m.inverse->payload.value(u"milestone_ids").toArray().size(), 2);
    }
}

TEST_F(ProjectCreatePayload, EveryTemplatePassesTheCatalogueWithAndWithoutTarget)
{
    const sync::ActionDefinition& create = sync::standardCatalogue().require(u"project.create");
    // Each language contributes six payloads: three templates, each without and with a target.
    for (const i18n::Language language : i18n::kLanguages) {
        for (const ProjectTemplate& t : projectTemplates(language)) {
            for (const std::optional<QString>& target :
                 {std::optional<QString>(), std::optional<QString>(day(40))}) {
                // The empty colour is intentional: the payload must then carry the default colour,
                // which is checked below.
                const QJsonObject payload = projectCreatePayload(u"Neu"_s, QString(), target, t);
                SCOPED_TRACE(QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString());
                // Checking apart from dispatching makes a rejected payload show up with its number
                // of issues.
                const sync::CheckResult checked = create.check(payload);
                EXPECT_TRUE(checked.ok()) << checked.issues.size();
                EXPECT_EQ(payload.value(u"color"), u"#8FA8FF"_s);
                const QJsonArray milestones = payload.value(u"milestones").toArray();
                EXPECT_EQ(milestones.size(), t.milestones.size());
                // The blank template has no milestones, so there is no last one to carry the
                // target.
                if (!milestones.isEmpty()) {
                    const QJsonValue lastDue = milestones.last().toObject().value(u"due_date");
                    // Without a target the key must still be there with a null. A missing key
                    // would read as undefined, which is not equal to null.
                    EXPECT_EQ(lastDue, target ? QJsonValue(*target) : QJsonValue());
                }
                const sync::Mutation m = dispatch(u"project.create"_s, payload);
                // One op for the project plus one per task and milestone: 1 for the blank
                // template, 1 + 4 + 2 = 7 for the other two.
                EXPECT_EQ(m.ops.size(), 1 + t.tasks.size() + t.milestones.size());
            }
        }
    }
}

} // namespace
} // namespace kelu::projects::test
