/*
 * Holds the process's hotkey statuses as a list model and records new combinations for them.
 * Loading, picking a suggestion and recording a key all end in apply(), which shows the answered
 * list or logs the failure. Recording is one optional action: setRecording() is the single place
 * that changes it, pauses or resumes the process's hotkeys and updates the rows concerned. Texts
 * are made on demand in data(), so a change of language needs no new statuses, just a signal.
 */
#include "settings/HotkeyRecorder.h"

#include "i18n/Formatting.h"
#include "i18n/Translate.h"
#include "settings/Logging.h"

#include <QVariantList>

namespace kelu::settings
{

using namespace Qt::StringLiterals;

HotkeyRecorder::HotkeyRecorder(services::Hotkeys& hotkeys, QObject* parent)
    : QAbstractListModel(parent), m_hotkeys(hotkeys)
{
}

void HotkeyRecorder::setTranslator(i18n::Translator* translator)
{
    if (translator == m_translator)
        return;
    // Without this, the previous translator would go on refreshing the rows. On the first call the
    // connection is still empty and disconnecting it does nothing.
    disconnect(m_languageConnection);
    m_translator = translator;
    if (translator)
        m_languageConnection =
            connect(translator, &i18n::Translator::languageChanged, this, &HotkeyRecorder::textsChanged);
    emit translatorChanged();
    textsChanged();
}

void HotkeyRecorder::textsChanged()
{
    // No roles are named, so views read all of them again: labels, key names, problem texts and
    // suggestions depend on the language. With an empty list there is no last row to name.
    if (!m_statuses.isEmpty())
        emit dataChanged(index(0), index(int(m_statuses.size()) - 1));
}

QString HotkeyRecorder::text(const QString& key, const QVariantMap& values) const
{
    // The translator is held by a QPointer, so one that has been destroyed counts as none and the
    // texts are German again.
    return m_translator ? m_translator->translate(key, values)
                        : i18n::translate(i18n::TextTables::builtIn(), i18n::Language::German, key, values);
}

QString HotkeyRecorder::display(const QString& accelerator) const
{
    return i18n::formatAccelerator(m_translator ? m_translator->language() : i18n::Language::German,
                                   accelerator);
}

void HotkeyRecorder::load()
{
    apply(m_hotkeys.hotkeysGet(), "hotkeys not available:");
}

void HotkeyRecorder::choose(const QString& action, const QString& accelerator)
{
    const std::optional<services::HotkeyAction> known = services::hotkeyActionFromString(action);
    if (!known) {
        qCInfo(lcSettings).noquote() << "hotkey not changed: unknown action" << action;
        return;
    }
    change(*known, accelerator);
}

void HotkeyRecorder::change(services::HotkeyAction action, const QString& accelerator)
{
    // The answer covers the whole list, not just this action, so a change that affects another
    // row's status shows up there too.
    apply(m_hotkeys.hotkeysSet(action, accelerator), "hotkey not changed:");
}

void HotkeyRecorder::apply(const services::Result<services::HotkeyStatuses>& statuses, const char* failure)
{
    // A failed call leaves the list as it was: nothing has changed that could be shown.
    if (statuses.ok())
        show(statuses.value());
    else
        qCInfo(lcSettings).noquote() << failure << statuses.error();
}

void HotkeyRecorder::pauseHotkeys(bool paused)
{
    // A failure does not stop the recording: the row still waits for its key, though the process
    // may then catch some combinations first.
    const services::Result<> done = m_hotkeys.hotkeysPause(paused);
    if (!done.ok())
        qCInfo(lcSettings).noquote() << (paused ? "hotkeys not paused:" : "hotkeys not resumed:")
                                     << done.error();
}

void HotkeyRecorder::show(const services::HotkeyStatuses& statuses)
{
    // What the user is told, for a report of a combination that would not take.
    for (const services::HotkeyStatus& status : statuses)
        if (status.problem)
            qCInfo(lcSettings).noquote() << u"hotkey %1 (still %2): %3; suggested %4"_s.arg(
                services::toString(status.action), status.accelerator, services::toString(*status.problem),
                status.suggestions.join(u", "_s));

    // A different number of rows, as on the first load when the list is still empty, cannot be
    // told row by row, so the model is reset.
    if (statuses.size() != m_statuses.size()) {
        beginResetModel();
        m_statuses = statuses;
        endResetModel();
        return;
    }
    // With the same number, only rows that differ are announced, so views keep the delegates of
    // the others. The row is stored before the signal because views read it back at once.
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        if (statuses[i] == m_statuses[i])
            continue;
        m_statuses[i] = statuses[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

void HotkeyRecorder::setRecording(std::optional<services::HotkeyAction> action)
{
    if (action == m_recording)
        return;
    const std::optional<services::HotkeyAction> before = std::exchange(m_recording, action);
    // The two differ here, so this holds when recording starts (pause) or ends (resume). Moving
    // from "panel" to "capture" has both set, and the hotkeys simply stay paused.
    if (!before || !action)
        pauseHotkeys(action.has_value());
    // Covers the row that stops and the row that starts. An empty optional equals no action, so at
    // a start or an end just one side can match.
    for (qsizetype i = 0; i < m_statuses.size(); ++i)
        if (m_statuses[i].action == before || m_statuses[i].action == action)
            emit dataChanged(index(int(i)), index(int(i)), {RecordingRole});
    emit recordingChanged();
}

// Looks the text up among the loaded rows: before load() has succeeded, or with an unknown action,
// nothing starts and a recording under way goes on.
void HotkeyRecorder::startRecording(const QString& action)
{
    for (const auto& status : std::as_const(m_statuses))
        if (services::toString(status.action) == action)
            setRecording(status.action);
}

void HotkeyRecorder::stopRecording()
{
    // Harmless when nothing records, since setRecording() returns on an equal value. That matters
    // when the focus is lost after a key has already ended the recording.
    setRecording({});
}

bool HotkeyRecorder::keyPressed(int key, int modifiers, quint32 nativeScanCode)
{
    if (!m_recording)
        return false;
    // Pressing Ctrl and then K arrives as two calls: the first is a Modifier and changes nothing,
    // the second carries Ctrl in its modifiers and gives "Ctrl+K".
    const RecordedKey recorded =
        recordKey(key, Qt::KeyboardModifiers::fromInt(modifiers), nativeScanCode, m_scanCodes);
    switch (recorded.kind) {
    case RecordedKey::Kind::Cancel:
        stopRecording();
        break;
    case RecordedKey::Kind::Modifier:
    case RecordedKey::Kind::Unsupported:
        break;
    case RecordedKey::Kind::Accelerator: {
        // Copied first, because stopRecording() empties m_recording. The hotkeys are resumed
        // before the new combination is sent.
        const services::HotkeyAction action = *m_recording;
        stopRecording();
        change(action, recorded.accelerator);
        break;
    }
    }
    return true;
}

int HotkeyRecorder::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_statuses.size());
}

QVariant HotkeyRecorder::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_statuses.size())
        return {};
    const services::HotkeyStatus& status = m_statuses[index.row()];
    const QString action = services::toString(status.action);
    // A lambda, so that the translation is looked up just for the roles that need it. For the
    // panel the key is "settings.hotkeys.panel".
    const auto label = [&] { return text(u"settings.hotkeys."_s + action); };
    switch (role) {
    case ActionRole:
        return action;
    case LabelRole:
        return label();
    case AcceleratorRole:
        return status.accelerator;
    case DisplayTextRole:
        return display(status.accelerator);
    case ProblemRole:
        return status.problem ? services::toString(*status.problem) : QString();
    case ProblemTextRole:
        // The problem's text is part of the key, as in "settings.hotkeys.problem.needsModifier"; a
        // new problem needs a translation under its name.
        return status.problem ? text(u"settings.hotkeys.problem."_s + services::toString(*status.problem))
                              : QString();
    case SuggestionsRole: {
        QVariantList out;
        // Both forms are handed out: displayText to show, accelerator to give back to choose(),
        // which expects the stored form.
        for (const QString& suggestion : status.suggestions)
            out << QVariantMap{{u"accelerator"_s, suggestion}, {u"displayText"_s, display(suggestion)}};
        return out;
    }
    case RecordingRole:
        // False for each row while nothing records, as an empty optional equals no action.
        return status.action == m_recording;
    case ChangeLabelRole:
        return text(u"settings.hotkeys.changeLabel"_s, {{u"action"_s, label()}});
    case RecordLabelRole:
        return text(u"settings.hotkeys.recordLabel"_s, {{u"action"_s, label()}});
    default:
        return {};
    }
}

QHash<int, QByteArray> HotkeyRecorder::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks them without a compile error.
    return {{ActionRole, "action"},           {LabelRole, "label"},         {AcceleratorRole, "accelerator"},
            {DisplayTextRole, "displayText"}, {ProblemRole, "problem"},     {ProblemTextRole, "problemText"},
            {SuggestionsRole, "suggestions"}, {RecordingRole, "recording"}, {ChangeLabelRole, "changeLabel"},
            {RecordLabelRole, "recordLabel"}};
}

} // namespace kelu::settings
