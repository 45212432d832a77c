#pragma once

// The hotkey section of the settings: the three actions with their combinations, a recorder
// that turns the next key press into a new combination, and the problem of a combination the
// process refused, in words, with free alternatives to pick. The combinations belong to this
// computer only; the process checks, registers and stores them (services::Hotkeys).

#include "i18n/Translator.h"
#include "services/Hotkeys.h"
#include "settings/HotkeyRecorderKeys.h"

#include <QAbstractListModel>
#include <QPointer>

namespace kelu::settings
{

// One row per action, in the process's order, with the roles:
// - action: "panel", "capture" or "command"; label: its name ("Panel ein/aus");
// - accelerator: the combination as stored ("Ctrl+Alt+Space"); displayText: in the
//   language's key names ("Strg+Alt+Leertaste");
// - problem: "invalid", "needsModifier", "reserved", "duplicate", "conflict" or "";
//   problemText: what it means for the user, "" without a problem;
// - suggestions: the alternatives as a list of {accelerator, displayText}; pick one with
//   choose(action, accelerator);
// - recording: whether this row waits for a key press;
// - changeLabel, recordLabel: the accessible names of the change button and the recorder.
// The section's fixed texts (settings.hotkeys.title, .change, .record, .suggestion,
// settings.localOnly) come from the page's texts directly.
class HotkeyRecorder : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(
        kelu::i18n::Translator* translator READ translator WRITE setTranslator NOTIFY translatorChanged)
    // The action whose row records, "" when none does.
    Q_PROPERTY(QString recordingAction READ recordingAction NOTIFY recordingChanged)

public:
    enum Role {
        ActionRole = Qt::UserRole + 1,
        LabelRole,
        AcceleratorRole,
        DisplayTextRole,
        ProblemRole,
        ProblemTextRole,
        SuggestionsRole,
        RecordingRole,
        ChangeLabelRole,
        RecordLabelRole,
    };

    // `hotkeys` must outlive the recorder.
    explicit HotkeyRecorder(services::Hotkeys& hotkeys, QObject* parent = nullptr);

    // Until a page hands its translator over, the texts are German.
    i18n::Translator* translator() const { return m_translator; }
    void setTranslator(i18n::Translator* translator);
    // Scan codes as the running window system numbers them unless a test says otherwise.
    void setScanCodes(ScanCodes codes) { m_scanCodes = codes; }

    QString recordingAction() const { return m_recording ? services::toString(*m_recording) : QString(); }

    // Asks the process for the combinations; call when the section opens.
    Q_INVOKABLE void load();
    // "Change": the row records the next key press.
    Q_INVOKABLE void startRecording(const QString& action);
    // A key went down in the recording row (QML's KeyEvent key, modifiers, nativeScanCode).
    // Answers whether the recorder took it; while a row records it takes every key, so the
    // key neither types nor reaches the panel (Escape would close it). Escape ends the
    // recording, a modifier alone waits for the key, a key no hotkey is made of is passed
    // over, and any other key becomes the row's new combination.
    Q_INVOKABLE bool keyPressed(int key, int modifiers, quint32 nativeScanCode);
    // The recorder lost the focus.
    Q_INVOKABLE void stopRecording();
    // Asks the process to take the combination (a suggestion) for the action ("panel",
    // "capture" or "command"; another text changes nothing).
    Q_INVOKABLE void choose(const QString& action, const QString& accelerator);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void translatorChanged();
    void recordingChanged();

private:
    QString text(const QString& key, const QVariantMap& values = {}) const;
    QString display(const QString& accelerator) const;
    // The process's answer replaces the list.
    void show(const services::HotkeyStatuses& statuses);
    // Shows the statuses a call answered; a failure is only logged, after `failure`.
    void apply(const services::Result<services::HotkeyStatuses>& statuses, const char* failure);
    void change(services::HotkeyAction action, const QString& accelerator);
    void setRecording(std::optional<services::HotkeyAction> action);
    // While a row records, the process's own combinations must not take the keys.
    void pauseHotkeys(bool paused);
    void textsChanged();

    services::Hotkeys& m_hotkeys;
    QPointer<i18n::Translator> m_translator;
    QMetaObject::Connection m_languageConnection;
    ScanCodes m_scanCodes = scanCodesOfThisSystem();
    services::HotkeyStatuses m_statuses;
    std::optional<services::HotkeyAction> m_recording;
};

} // namespace kelu::settings
