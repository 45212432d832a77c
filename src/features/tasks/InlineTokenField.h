#pragma once

// The title input with `@` date and `/` project tokens, without its drawing: the text and
// caret as the input reports them, the token at the caret with its suggestion list, the two
// chips, and the keys the list takes. Used by the composer and by quick capture.
//
// The input follows the model: it reports every change of its text or cursor through
// edit(text, cursor) and passes its keys through key() first; when the model rewrites the
// title itself (a token picked or resolved, an overlong text cut) it sends inputReplaced,
// and the input takes that text and cursor without reporting them back as an edit.

#include "features/tasks/DatePickerModel.h"
#include "features/tasks/InlineTokens.h"
#include "features/tasks/InputTexts.h"
#include "features/tasks/ProjectSearch.h"
#include "features/tasks/RowsModel.h"
#include "sync/domain/Records.h"

#include <QAbstractListModel>
#include <QDate>
#include <QObject>
#include <optional>

namespace kelu::tasks
{

// A suggestion as the list shows it.
struct SuggestionRow {
    Suggestion entry;
    bool active = false;

    enum Role { LabelRole = Qt::UserRole + 1, SecondaryRole, EnabledRole, KindRole, ColorRole, ActiveRole };
    static QHash<int, QByteArray> roles();
    QVariant value(int role) const;
    friend bool operator==(const SuggestionRow&, const SuggestionRow&) = default;
};

class InlineTokenField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kelu::i18n::Translator* translator READ translator WRITE setTranslator NOTIFY textsChanged)

    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int caret READ caret NOTIFY caretChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

    // The token at the caret: "date", "project" or "" for none.
    Q_PROPERTY(QString tokenKind READ tokenKind NOTIFY tokenChanged)
    Q_PROPERTY(QString tokenQuery READ tokenQuery NOTIFY tokenChanged)
    Q_PROPERTY(int tokenStart READ tokenStart NOTIFY tokenChanged)

    // The list box: open while a token that was not dismissed has entries. Rows have the roles
    // label, secondary, selectable, kind ("date", "pickDate", "project", "noMatch"), dotColor
    // (projects) and active. (Not "enabled" or "color": a delegate's required properties of
    // those names would hide its own.)
    Q_PROPERTY(bool suggestionsOpen READ suggestionsOpen NOTIFY tokenChanged)
    Q_PROPERTY(QAbstractListModel* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY tokenChanged)
    // "Fälligkeit" or "Projekt".
    Q_PROPERTY(QString listLabel READ listLabel NOTIFY tokenChanged)

    Q_PROPERTY(bool hasDateChip READ hasDateChip NOTIFY chipsChanged)
    Q_PROPERTY(QString dateChip READ dateChipText NOTIFY chipsChanged)
    Q_PROPERTY(QString dateChipLabel READ dateChipLabel NOTIFY chipsChanged)
    Q_PROPERTY(QString removeDateLabel READ removeDateLabel NOTIFY chipsChanged)
    Q_PROPERTY(bool hasProjectChip READ hasProjectChip NOTIFY chipsChanged)
    Q_PROPERTY(QString projectId READ projectId NOTIFY chipsChanged)
    Q_PROPERTY(QString projectName READ projectName NOTIFY chipsChanged)
    Q_PROPERTY(QString projectColor READ projectColor NOTIFY chipsChanged)
    Q_PROPERTY(QString removeProjectLabel READ removeProjectLabel NOTIFY chipsChanged)

    // The full picker behind "Datum wählen …": titled "Fällig am", no "Kein Datum".
    Q_PROPERTY(kelu::tasks::DatePickerModel* picker READ picker CONSTANT)

public:
    static constexpr int kMaxLength = sync::limits::kTaskTitleMax;

    explicit InlineTokenField(QObject* parent = nullptr);

    // Inputs from the owner, set again whenever the snapshot or the day changes.
    i18n::Translator* translator() const { return m_texts.translator(); }
    void setTranslator(i18n::Translator* translator);
    void setContext(const TaskContext& context);
    void setProjects(const QList<sync::Project>& projects, const QList<sync::Client>& clients);

    QString text() const { return m_text; }
    int caret() const { return int(m_caret); }
    int maxLength() const { return kMaxLength; }

    QString tokenKind() const;
    QString tokenQuery() const { return m_token ? m_token->query : QString(); }
    int tokenStart() const { return m_token ? int(m_token->start) : -1; }
    bool suggestionsOpen() const { return !m_suggestions.rows().isEmpty(); }
    QAbstractListModel* suggestions() { return &m_suggestions; }
    int activeIndex() const { return m_active; }
    QString listLabel() const;

    QDate dateChip() const { return m_dateChip; }
    bool hasDateChip() const { return m_dateChip.isValid(); }
    QString dateChipText() const { return tasks::dateText(m_dateChip); }
    // The short date the chip shows.
    QString dateChipLabel() const;
    QString removeDateLabel() const;
    const std::optional<ProjectCandidate>& projectChip() const { return m_projectChip; }
    bool hasProjectChip() const { return m_projectChip.has_value(); }
    QString projectId() const { return m_projectChip ? m_projectChip->id : QString(); }
    QString projectName() const { return m_projectChip ? m_projectChip->name : QString(); }
    QString projectColor() const { return m_projectChip ? m_projectChip->color : QString(); }
    QString removeProjectLabel() const;

    DatePickerModel* picker() { return &m_picker; }

    // The input's text and cursor after any change of either. A whitespace typed right after
    // a token that names exactly one date or project turns the token into its chip instead.
    Q_INVOKABLE void edit(const QString& text, int caret);
    // Only the cursor moved.
    Q_INVOKABLE void moveCaret(int caret);
    // A key pressed in the input, before the input handles it. Answers whether the field used
    // it: the input then ignores it, and an Escape used here does not close the panel. Tab is
    // never used, so the focus moves on.
    Q_INVOKABLE bool key(int key, int modifiers = 0, bool hasSelection = false);
    // The pointer over an entry makes it active; a click picks it.
    Q_INVOKABLE void hoverEntry(int index);
    Q_INVOKABLE void pickEntry(int index);
    // The chips' remove buttons.
    Q_INVOKABLE void removeDateChip();
    Q_INVOKABLE void removeProjectChip();

    // For the owner: chips set another way, and a fresh start after a creation.
    void setDateChip(QDate date);
    void setProjectChip(std::optional<ProjectCandidate> project);
    Q_INVOKABLE void clear();

signals:
    void textsChanged();
    void textChanged();
    void caretChanged();
    void tokenChanged();
    void chipsChanged();
    // The model rewrote the title: the input shows `text` with its cursor at `caret`.
    void inputReplaced(const QString& text, int caret);
    // "Datum wählen …" was picked: show `picker` (already open).
    void pickDateRequested();
    // After a chip's remove button or a date chosen in the picker, typing goes on in the input.
    void focusInputRequested();
    // The user changed the title or a chip (not a mere cursor move).
    void edited();

private:
    void setState(QString text, qsizetype caret, bool replaced);
    void refresh();
    void dismiss();
    void pick(const Suggestion& entry);
    // The token's text leaves the title.
    void takeToken(const InlineToken& token);
    bool resolveTypedSpace(const QString& text, qsizetype caret);
    QList<Suggestion> entriesFor(const InlineToken& token) const;
    void publishRows();

    InputTexts m_texts;
    QDate m_today;
    QList<ProjectCandidate> m_projects;

    QString m_text;
    qsizetype m_caret = 0;
    std::optional<InlineToken> m_token;
    qsizetype m_dismissedStart = -1; // the token whose list Escape or Tab closed
    QList<Suggestion> m_entries;
    int m_active = -1;
    RowsModel<SuggestionRow> m_suggestions;

    QDate m_dateChip;
    std::optional<ProjectCandidate> m_projectChip;

    DatePickerModel m_picker;
};

} // namespace kelu::tasks
