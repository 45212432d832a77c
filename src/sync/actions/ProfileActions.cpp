/*
 * Turns a patch of profile fields into an update of the one profile row whose id is ctx.userId.
 * The rules describe which fields the patch may hold; the planning lambda then writes nothing
 * itself but returns a plan with the operation, the touched id and the call that reverses it.
 */
#include "sync/actions/ProfileActions.h"

#include "sync/domain/Records.h"
#include "sync/actions/PayloadRules.h"
#include "sync/actions/Planning.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kProfiles = u"profiles"_s;

ActionDefinition profileUpdate()
{
    using namespace rules;
    return ActionDefinition{
        u"profile.update"_s,
        false,
        check({required(u"patch"_s,
                        patch({
                            optional(u"display_name"_s, trimmedText(0, limits::kDisplayNameMax)),
                            optional(u"locale"_s, oneOf(values::kLocales)),
                            optional(u"timezone"_s, text(limits::kTimezoneMin, limits::kTimezoneMax)),
                            optional(u"dock_side"_s, oneOf(values::kDockSides)),
                            optional(u"settings"_s, map()),
                            optional(u"analytics_opt_in"_s, boolean()),
                            optional(u"onboarding_done"_s, boolean()),
                        }))}),
        [](const QJsonObject& payload, const PlanContext& ctx) {
            const QJsonObject changes = payload.value(u"patch").toObject();
            // The payload names no row, so the target can only come from the context.
            Plan plan;
            // The profile row's id is the user id.
            plan.ops.append(planning::op(OpKind::Update, kProfiles, ctx.userId, changes));
            // Former values come from the stored row, so without one the inverse stays unset. A
            // patch of display_name from "Old" to "New" gives an inverse patch with display_name
            // "Old" and no other field.
            if (const auto stored = ctx.get(kProfiles, ctx.userId))
                plan.inverse = ActionCall{u"profile.update"_s,
                                          QJsonObject{{u"patch"_s, planning::oldValues(*stored, changes)}}};
            plan.entityIds = {ctx.userId};
            return plan;
        },
    };
}

} // namespace

QList<ActionDefinition> profileActions()
{
    return {profileUpdate()};
}

} // namespace kelu::sync
