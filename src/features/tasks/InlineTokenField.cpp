/*
 * Runs a title input with inline tokens. Edits and caret moves are stored by setState or
 * moveCaret, and refresh then derives the token at the caret, its suggestions and the active entry
 * from the text, caret, day, projects and language. A token leaves the title through takeToken,
 * when a typed space resolves it or an entry is picked, and turns into a chip or opens the picker.
 * chipsChanged tells of chips set from either side, while edited is kept for what the user did, so
 * the owner's setters and clear do not emit it.
 */
#include "features/tasks/InlineTokenField.h"

#include "features/tasks/DateWords.h"
#include "features/tasks/DueLabels.h"
#include "i18n/Formatting.h"

#include <algorithm>

namespace kelu::tasks
{

namespace
{

QString kindName(SuggestionKind kind)
{
    switch (kind) {
    case SuggestionKind::Date:
        return QStringLiteral("date");
    case SuggestionKind::PickDate:
        return QStringLiteral("pickDate");
    case SuggestionKind::Project:
        return QStringLiteral("project");
    case SuggestionKind::NoMatch:
        return QStringLiteral("noMatch");
    }
    return {};
}

} // namespace

QHash<int, QByteArray> SuggestionRow::roles()
{
    return {{LabelRole, "label"}, {SecondaryRole, "secondary"}, {EnabledRole, "selectable"},
            {KindRole, "kind"},   {ColorRole, "dotColor"},      {ActiveRole, "active"}};
}

QVariant SuggestionRow::value(int role) const
{
    switch (role) {
    case LabelRole:
        return entry.label;
    case SecondaryRole:
        return entry.secondary;
    case EnabledRole:
        return entry.enabled;
    case KindRole:
        return kindName(entry.kind);
    // Entries without a project answer an empty string, so the role holds a string on every row.
    case ColorRole:
        return entry.project ? entry.project->color : QString();
    case ActiveRole:
        return active;
    }
    return {};
}

InlineTokenField::InlineTokenField(QObject* parent) : QObject(parent), m_suggestions(this), m_picker(this)
{
    // A date chosen in the full picker becomes the chip, and typing goes on in the title.
    connect(&m_picker, &DatePickerModel::picked, this, [this] {
        // An unparsable or unchanged date is no edit, yet the focus goes back to the input in
        // either case.
        const QDate date = sync::parseDueDate(m_picker.date());
        if (date.isValid() && date != m_dateChip) {
            m_dateChip = date;
            emit chipsChanged();
            emit edited();
        }
        emit focusInputRequested();
    });
}

void InlineTokenField::setTranslator(i18n::Translator* translator)
{
    m_picker.setTranslator(translator);
    // Entry labels and date words depend on the language, so the list is rebuilt. The chips keep
    // their values, but their labels are formatted in the new language, hence chipsChanged.
    m_texts.setTranslator(translator, this, [this] {
        refresh();
        emit textsChanged();
        emit chipsChanged();
    });
}

void InlineTokenField::setContext(const TaskContext& context)
{
    m_picker.setContext(context);
    // The picker gets every context; the entries here depend on nothing in it but the day, so they
    // are rebuilt only when that moves.
    if (context.today == m_today)
        return;
    m_today = context.today;
    refresh();
}

void InlineTokenField::setProjects(const QList<sync::Project>& projects, const QList<sync::Client>& clients)
{
    m_projects = projectCandidates(projects, clients);
    // A renamed or recoloured project shows its new face on the chip; a chip whose project
    // left the candidates keeps what it showed, the owner decides what to create with it.
    if (m_projectChip) {
        const auto found =
            std::find_if(m_projects.cbegin(), m_projects.cend(),
                         [this](const ProjectCandidate& c) { return c.id == m_projectChip->id; });
        if (found != m_projects.cend() && *found != *m_projectChip) {
            m_projectChip = *found;
            emit chipsChanged();
        }
    }
    // An open project list was searched in the former candidates, so it is computed again even
    // when the chip did not change.
    refresh();
}

QString InlineTokenField::tokenKind() const
{
    if (!m_token)
        return {};
    return m_token->kind == TokenKind::Date ? QStringLiteral("date") : QStringLiteral("project");
}

QString InlineTokenField::listLabel() const
{
    if (!m_token)
        return {};
    return m_texts.text(m_token->kind == TokenKind::Date ? QStringLiteral("tasks.inline.dateLabel")
                                                         : QStringLiteral("tasks.inline.projectLabel"));
}

QString InlineTokenField::dateChipLabel() const
{
    return m_dateChip.isValid() ? i18n::formatShortDate(m_texts.language(), m_dateChip) : QString();
}

QString InlineTokenField::removeDateLabel() const
{
    if (!m_dateChip.isValid())
        return {};
    return m_texts.text(QStringLiteral("tasks.inline.removeDate"),
                        {{QStringLiteral("date"), dateChipLabel()}});
}

QString InlineTokenField::removeProjectLabel() const
{
    if (!m_projectChip)
        return {};
    return m_texts.text(QStringLiteral("tasks.inline.removeProject"),
                        {{QStringLiteral("name"), m_projectChip->name}});
}

void InlineTokenField::edit(const QString& text, int caret)
{
    const qsizetype at = std::clamp<qsizetype>(caret, 0, text.size());
    // The same text means that at most the caret moved, which does not count as an edit.
    if (text == m_text) {
        moveCaret(int(at));
        return;
    }
    // This has to run before the new text is stored, because it compares that text with the former
    // one in m_text. It also comes before the length check, so a space typed into a full title can
    // still resolve a token.
    if (resolveTypedSpace(text, at)) {
        emit edited();
        return;
    }
    // A cut text differs from what the input shows, so it is sent back with `replaced` set; a
    // caret beyond the cut lands at its end.
    if (text.size() > kMaxLength)
        setState(text.first(kMaxLength), std::min<qsizetype>(at, kMaxLength), true);
    else
        setState(text, at, false);
    emit edited();
}

void InlineTokenField::moveCaret(int caret)
{
    const qsizetype at = std::clamp<qsizetype>(caret, 0, m_text.size());
    if (at == m_caret)
        return;
    m_caret = at;
    emit caretChanged();
    refresh();
}

bool InlineTokenField::resolveTypedSpace(const QString& text, qsizetype caret)
{
    // Exactly one white-space character typed at the end of the token before it.
    const qsizetype at = caret - 1;
    if (at < 0 || text.size() != m_text.size() + 1 || !text[at].isSpace())
        return false;
    // Both sides of the new character must equal the stored text. A paste over a selection that
    // happens to grow the title by one is thus not taken for a typed space.
    if (QStringView(text).first(at) != QStringView(m_text).first(at) ||
        QStringView(text).sliced(caret) != QStringView(m_text).sliced(at))
        return false;
    // The former text is searched, with the caret where the space went in, so the query is the
    // whole word. With "Buy /abc" stored and "Buy /abc " reported at caret 9, `at` is 8 and the
    // token spans 4 to 8; once resolved, the title is "Buy " with the caret at 4. A dismissed
    // token stays plain text. Each failing return leaves the state untouched, and edit then stores
    // the text with its space.
    const std::optional<InlineToken> token = activeToken(m_text, at);
    if (!token || token->end != at || token->start == m_dismissedStart)
        return false;

    if (token->kind == TokenKind::Date) {
        const QDate date = resolveDate(token->query, m_today, m_texts.language());
        if (!date.isValid())
            return false;
        m_dateChip = date;
    } else {
        std::optional<ProjectCandidate> project = resolveProject(m_projects, token->query);
        if (!project)
            return false;
        m_projectChip = std::move(project);
    }
    // The typed space goes with the token: the title reads as if neither had been typed.
    takeToken(*token);
    emit chipsChanged();
    return true;
}

bool InlineTokenField::key(int key, int /*modifiers*/, bool hasSelection)
{
    const bool open = suggestionsOpen();
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!open)
            return false;
        // At either end stepEnabled answers the current index; the key is still used up, so the
        // caret does not jump while the list is open.
        if (const int next = stepEnabled(m_entries, m_active, key == Qt::Key_Down ? 1 : -1);
            next != m_active) {
            m_active = next;
            publishRows();
            emit tokenChanged();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!open)
            return false;
        // A list holding just the no-match entry has no active one (-1). Return is taken all the
        // same, so it does not act on the input behind an open list.
        if (m_active >= 0)
            pick(m_entries[m_active]);
        return true;
    case Qt::Key_Escape:
        if (!open)
            return false;
        dismiss();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (open)
            dismiss();
        return false;
    case Qt::Key_Backspace:
        // With the caret at 0 and no selection there is no text to delete, so a chip goes instead:
        // the project first, the date on the next press.
        if (m_caret != 0 || hasSelection)
            return false;
        if (m_projectChip)
            m_projectChip.reset();
        else if (m_dateChip.isValid())
            m_dateChip = {};
        else
            return false;
        emit chipsChanged();
        emit edited();
        return true;
    default:
        return false;
    }
}

void InlineTokenField::hoverEntry(int index)
{
    // Repeated pointer moves over the active entry stop here and publish nothing.
    if (index < 0 || index >= m_entries.size() || !m_entries[index].enabled || index == m_active)
        return;
    m_active = index;
    publishRows();
    emit tokenChanged();
}

void InlineTokenField::pickEntry(int index)
{
    if (index >= 0 && index < m_entries.size())
        pick(m_entries[index]);
}

void InlineTokenField::pick(const Suggestion& chosen)
{
    if (!m_token || !chosen.enabled)
        return;
    // Taking the token rebuilds the entries the argument may live in.
    const Suggestion entry = chosen;
    const InlineToken token = *m_token;
    switch (entry.kind) {
    case SuggestionKind::Date:
        // The chip is set before the token is taken, so slots run by takeToken's signals already
        // find the new value.
        m_dateChip = entry.date;
        takeToken(token);
        emit chipsChanged();
        break;
    case SuggestionKind::Project:
        m_projectChip = entry.project;
        takeToken(token);
        emit chipsChanged();
        break;
    case SuggestionKind::PickDate:
        // The token leaves at once, while the date comes later through the picker's `picked`
        // signal; until then the chip keeps its value, which is also what the picker opens with.
        takeToken(token);
        m_picker.setTitle(m_texts.text(QStringLiteral("date.dueOn")));
        m_picker.setAllowNone(false);
        m_picker.setAllowPast(false);
        m_picker.setShowQuickPicks(true);
        m_picker.setTimeSection(false);
        m_picker.open(sync::DueValue{tasks::dateText(m_dateChip), {}, std::nullopt});
        emit pickDateRequested();
        break;
    // projectTokenSuggestions makes this entry disabled, so the check at the top stops it first.
    // Returning here skips edited, as nothing changed.
    case SuggestionKind::NoMatch:
        return;
    }
    emit edited();
}

void InlineTokenField::removeDateChip()
{
    if (!m_dateChip.isValid())
        return;
    m_dateChip = {};
    emit chipsChanged();
    emit edited();
    emit focusInputRequested();
}

void InlineTokenField::removeProjectChip()
{
    if (!m_projectChip)
        return;
    m_projectChip.reset();
    emit chipsChanged();
    emit edited();
    emit focusInputRequested();
}

void InlineTokenField::setDateChip(QDate date)
{
    // Any invalid date means no chip.
    if (!date.isValid())
        date = {};
    if (date == m_dateChip)
        return;
    m_dateChip = date;
    emit chipsChanged();
}

void InlineTokenField::setProjectChip(std::optional<ProjectCandidate> project)
{
    if (project == m_projectChip)
        return;
    m_projectChip = std::move(project);
    emit chipsChanged();
}

void InlineTokenField::clear()
{
    // Noted before the reset, since afterwards nothing tells whether a chip was there.
    const bool chips = m_dateChip.isValid() || m_projectChip;
    m_dateChip = {};
    m_projectChip.reset();
    m_dismissedStart = -1;
    setState({}, 0, true);
    if (chips)
        emit chipsChanged();
}

// The token's offsets count in m_text, so the text must not have changed since the token was
// found.
void InlineTokenField::takeToken(const InlineToken& token)
{
    const TitleEdit edit = removeToken(m_text, token);
    setState(edit.text, edit.caret, true);
}

// Text and caret are both assigned before the first signal, so no slot sees the new text with the
// old caret. The caller passes a caret that lies within the text. refresh comes last and brings
// token and entries up to date before tokenChanged.
void InlineTokenField::setState(QString text, qsizetype caret, bool replaced)
{
    const bool textMoved = text != m_text;
    const bool caretMoved = caret != m_caret;
    m_text = std::move(text);
    m_caret = caret;
    if (textMoved)
        emit textChanged();
    if (caretMoved)
        emit caretChanged();
    if (replaced)
        emit inputReplaced(m_text, int(m_caret));
    refresh();
}

void InlineTokenField::dismiss()
{
    if (!m_token)
        return;
    // The token is remembered by its start, which stays the same while its word is typed on. For
    // one dismissed at 4, further letters keep the list closed; a caret moved to another word
    // resets this to -1, and coming back opens the list again.
    m_dismissedStart = m_token->start;
    refresh();
}

void InlineTokenField::refresh()
{
    m_token = activeToken(m_text, m_caret);
    // The caret left the dismissed token (or the token is gone): the next one opens again.
    if (!m_token || m_token->start != m_dismissedStart)
        m_dismissedStart = -1;
    // A dismissed token stays in m_token and is still reported as the token at the caret; it
    // merely gets no entries.
    QList<Suggestion> entries;
    if (m_token && m_dismissedStart < 0)
        entries = entriesFor(*m_token);
    // The active entry survives a change that leaves the entries as they were.
    if (entries != m_entries) {
        m_entries = std::move(entries);
        m_active = firstEnabled(m_entries);
    }
    // suggestionsOpen reads the published rows, so they must be set before tokenChanged makes
    // bindings ask again.
    publishRows();
    emit tokenChanged();
}

QList<Suggestion> InlineTokenField::entriesFor(const InlineToken& token) const
{
    if (token.kind == TokenKind::Date)
        return dateTokenSuggestions(token.query, m_today, m_texts.language(),
                                    m_texts.text(QStringLiteral("tasks.inline.pickDate")));
    return projectTokenSuggestions(token.query, m_projects,
                                   m_texts.text(QStringLiteral("tasks.inline.noMatch")));
}

// The active flag is stored in the rows themselves, so each change of m_active or m_entries has to
// be followed by this call.
void InlineTokenField::publishRows()
{
    QList<SuggestionRow> rows;
    rows.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
        rows.append({m_entries[i], i == m_active});
    m_suggestions.setRows(std::move(rows));
}

} // namespace kelu::tasks
