// The hotkey section of the settings: key presses to accelerator texts, and the recorder
// over a scripted hotkey service.
#include "settings/HotkeyRecorder.h"

#include "platform/Accelerator.h"

#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::settings
{
// Readable failures for the tables below; found beside the type.
void PrintTo(const RecordedKey& key, std::ostream* os)
{
    // Indexed by the enumerator's number, so this list must keep the order and length of
    // RecordedKey::Kind; a new kind needs its name here at the same position.
    const char* kinds[] = {"cancel", "modifier", "unsupported", "accelerator"};
    *os << kinds[int(key.kind)] << ' ' << key.accelerator.toStdString();
}
} // namespace kelu::settings

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using settings::RecordedKey;
using settings::ScanCodes;
using Kind = RecordedKey::Kind;

constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

RecordedKey accelerator(const char* text)
{
    return {Kind::Accelerator, QString::fromLatin1(text)};
}

// Where a scan code is known, the position on the keyboard decides and not the label. The German
// key labelled Z reports Qt::Key_Z with code 29, which is input code 21 plus 8, the place of Y on
// a US keyboard, so Ctrl+Alt+Y is recorded. In the same way Shift+1 arrives as Key_Exclam, but
// code 10 still gives the digit 1.
TEST(HotkeyRecorderKeys, KeysByWhereTheySit)
{
    // Each row is one key press as Qt reports it and the record it must give. An expected {} is a
    // default RecordedKey, for keys no hotkey is made of; numpad 5 is such a key and turns up
    // again in the recorder test, where it leaves the recording running.
    const struct {
        const char* name;
        // With ScanCodes::None the scan code is ignored: the row for K passes 38, which is the
        // place of A under Evdev, and still expects K.
        ScanCodes codes;
        int key;
        // The order of the flags does not matter; the text lists them as Ctrl, Alt, Shift, Super.
        // KeypadModifier is not part of the text, but it marks a numpad key where there is no scan
        // code to tell it from the main block.
        Qt::KeyboardModifiers modifiers;
        // Code 0 means there is no physical key behind the press, so even under Evdev the Qt key
        // is used. On Windows 0x100 separates keys that share a code: 0x147 is Home and 0x47
        // numpad 7, while for Enter the numpad key is the extended one, 0x11c against 0x1c.
        quint32 scanCode;
        RecordedKey expected;
    } cases[] = {
        // X11: the Linux input code plus 8. Letters at both ends of each row.
        {"Q", ScanCodes::Evdev, Qt::Key_Q, kCtrlAlt, 24, accelerator("Ctrl+Alt+Q")},
        {"P", ScanCodes::Evdev, Qt::Key_P, kCtrlAlt, 33, accelerator("Ctrl+Alt+P")},
        {"A", ScanCodes::Evdev, Qt::Key_A, kCtrlAlt, 38, accelerator("Ctrl+Alt+A")},
        {"L", ScanCodes::Evdev, Qt::Key_L, kCtrlAlt, 46, accelerator("Ctrl+Alt+L")},
        {"Z", ScanCodes::Evdev, Qt::Key_Z, kCtrlAlt, 52, accelerator("Ctrl+Alt+Z")},
        {"M", ScanCodes::Evdev, Qt::Key_M, kCtrlAlt, 58, accelerator("Ctrl+Alt+M")},
        {"the key labelled Z on a German keyboard", ScanCodes::Evdev, Qt::Key_Z, kCtrlAlt, 29,
         accelerator("Ctrl+Alt+Y")},
        {"Shift with a digit", ScanCodes::Evdev, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 10,
         accelerator("Ctrl+Shift+1")},
        {"0", ScanCodes::Evdev, Qt::Key_0, Qt::AltModifier, 19, accelerator("Alt+0")},
        {"all modifiers in their order", ScanCodes::Evdev, Qt::Key_N,
         Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, 57,
         accelerator("Ctrl+Alt+Shift+Super+N")},
        {"the Windows key alone", ScanCodes::Evdev, Qt::Key_N, Qt::MetaModifier, 57, accelerator("Super+N")},
        {"F1", ScanCodes::Evdev, Qt::Key_F1, kCtrlAlt, 67, accelerator("Ctrl+Alt+F1")},
        {"F12", ScanCodes::Evdev, Qt::Key_F12, kCtrlAlt, 96, accelerator("Ctrl+Alt+F12")},
        {"F13, a media key in the usual X maps", ScanCodes::Evdev, Qt::Key_Tools, kCtrlAlt, 191,
         accelerator("Ctrl+Alt+F13")},
        {"F24", ScanCodes::Evdev, Qt::Key_unknown, kCtrlAlt, 202, accelerator("Ctrl+Alt+F24")},
        {"Space", ScanCodes::Evdev, Qt::Key_Space, kCtrlAlt, 65, accelerator("Ctrl+Alt+Space")},
        {"Enter", ScanCodes::Evdev, Qt::Key_Return, kCtrlAlt, 36, accelerator("Ctrl+Alt+Enter")},
        {"Tab", ScanCodes::Evdev, Qt::Key_Backtab, Qt::AltModifier | Qt::ShiftModifier, 23,
         accelerator("Alt+Shift+Tab")},
        {"Backspace", ScanCodes::Evdev, Qt::Key_Backspace, kCtrlAlt, 22, accelerator("Ctrl+Alt+Backspace")},
        {"Home", ScanCodes::Evdev, Qt::Key_Home, kCtrlAlt, 110, accelerator("Ctrl+Alt+Home")},
        {"Up", ScanCodes::Evdev, Qt::Key_Up, kCtrlAlt, 111, accelerator("Ctrl+Alt+Up")},
        {"Delete", ScanCodes::Evdev, Qt::Key_Delete, kCtrlAlt, 119, accelerator("Ctrl+Alt+Delete")},
        {"Comma", ScanCodes::Evdev, Qt::Key_Comma, kCtrlAlt, 59, accelerator("Ctrl+Alt+Comma")},
        {"Slash", ScanCodes::Evdev, Qt::Key_Slash, kCtrlAlt, 61, accelerator("Ctrl+Alt+Slash")},
        {"Minus", ScanCodes::Evdev, Qt::Key_Minus, kCtrlAlt, 20, accelerator("Ctrl+Alt+Minus")},
        {"Equal", ScanCodes::Evdev, Qt::Key_Equal, kCtrlAlt, 21, accelerator("Ctrl+Alt+Equal")},
        {"numpad 5", ScanCodes::Evdev, Qt::Key_5, kCtrlAlt | Qt::KeypadModifier, 84, {}},
        {"numpad 4 without NumLock", ScanCodes::Evdev, Qt::Key_Left, kCtrlAlt | Qt::KeypadModifier, 83, {}},
        {"numpad Enter", ScanCodes::Evdev, Qt::Key_Enter, kCtrlAlt | Qt::KeypadModifier, 104, {}},
        {"numpad slash", ScanCodes::Evdev, Qt::Key_Slash, kCtrlAlt | Qt::KeypadModifier, 106, {}},
        {"Semicolon", ScanCodes::Evdev, Qt::Key_Semicolon, kCtrlAlt, 47, {}},
        {"a media key", ScanCodes::Evdev, Qt::Key_MediaPlay, kCtrlAlt, 172, {}},
        {"CapsLock", ScanCodes::Evdev, Qt::Key_CapsLock, {}, 66, {}},
        {"Escape", ScanCodes::Evdev, Qt::Key_Escape, {}, 9, {Kind::Cancel, {}}},
        {"Escape with modifiers", ScanCodes::Evdev, Qt::Key_Escape, kCtrlAlt, 9, {Kind::Cancel, {}}},
        {"Control", ScanCodes::Evdev, Qt::Key_Control, Qt::ControlModifier, 37, {Kind::Modifier, {}}},
        {"Alt after Control", ScanCodes::Evdev, Qt::Key_Alt, kCtrlAlt, 64, {Kind::Modifier, {}}},
        {"Shift", ScanCodes::Evdev, Qt::Key_Shift, Qt::ShiftModifier, 50, {Kind::Modifier, {}}},
        {"AltGr", ScanCodes::Evdev, Qt::Key_AltGr, {}, 108, {Kind::Modifier, {}}},
        {"Super", ScanCodes::Evdev, Qt::Key_Super_L, Qt::MetaModifier, 133, {Kind::Modifier, {}}},
        {"Meta",
         ScanCodes::Evdev,
         Qt::Key_Meta,
         Qt::AltModifier | Qt::ShiftModifier,
         64,
         {Kind::Modifier, {}}},
        {"made up by software", ScanCodes::Evdev, Qt::Key_K, kCtrlAlt, 0, accelerator("Ctrl+Alt+K")},

        // Windows: set-1 scan codes, the extended keys with 0x100.
        {"A on Windows", ScanCodes::Windows, Qt::Key_A, kCtrlAlt, 0x1e, accelerator("Ctrl+Alt+A")},
        {"Shift with a digit on Windows", ScanCodes::Windows, Qt::Key_Exclam,
         Qt::ShiftModifier | Qt::AltModifier, 0x02, accelerator("Alt+Shift+1")},
        {"F13 on Windows", ScanCodes::Windows, Qt::Key_F13, kCtrlAlt, 0x64, accelerator("Ctrl+Alt+F13")},
        {"F23 on Windows", ScanCodes::Windows, Qt::Key_F23, kCtrlAlt, 0x6e, accelerator("Ctrl+Alt+F23")},
        {"F24 on Windows", ScanCodes::Windows, Qt::Key_F24, kCtrlAlt, 0x76, accelerator("Ctrl+Alt+F24")},
        {"Home on Windows", ScanCodes::Windows, Qt::Key_Home, kCtrlAlt, 0x147, accelerator("Ctrl+Alt+Home")},
        {"numpad 7 on Windows", ScanCodes::Windows, Qt::Key_7, kCtrlAlt | Qt::KeypadModifier, 0x47, {}},
        {"Delete on Windows", ScanCodes::Windows, Qt::Key_Delete, kCtrlAlt, 0x153,
         accelerator("Ctrl+Alt+Delete")},
        {"Enter on Windows", ScanCodes::Windows, Qt::Key_Return, kCtrlAlt, 0x1c,
         accelerator("Ctrl+Alt+Enter")},
        {"numpad Enter on Windows",
         ScanCodes::Windows,
         Qt::Key_Enter,
         kCtrlAlt | Qt::KeypadModifier,
         0x11c,
         {}},
        {"numpad slash on Windows",
         ScanCodes::Windows,
         Qt::Key_Slash,
         kCtrlAlt | Qt::KeypadModifier,
         0x135,
         {}},

        // Without scan codes: the Qt key, as long as it is the key itself.
        {"a letter by its Qt key", ScanCodes::None, Qt::Key_K, kCtrlAlt, 38, accelerator("Ctrl+Alt+K")},
        {"F13 by its Qt key", ScanCodes::None, Qt::Key_F13, kCtrlAlt, 0, accelerator("Ctrl+Alt+F13")},
        {"Return by its Qt key", ScanCodes::None, Qt::Key_Return, kCtrlAlt, 0, accelerator("Ctrl+Alt+Enter")},
        {"a numpad digit by its Qt key", ScanCodes::None, Qt::Key_5, kCtrlAlt | Qt::KeypadModifier, 0, {}},
        {"a shifted sign by its Qt key",
         ScanCodes::None,
         Qt::Key_Exclam,
         Qt::ControlModifier | Qt::ShiftModifier,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole records also checks that a cancel or modifier press carries no
        // accelerator text.
        EXPECT_EQ(settings::recordKey(c.key, c.modifiers, c.scanCode, c.codes), c.expected);
    }
}

// The process must be able to register whatever the recorder writes, and both keyboards must
// give the same keys.
TEST(HotkeyRecorderKeys, EveryAcceleratorTheRecorderWritesIsOneTheHotkeyLayerReads)
{
    // All four modifiers are held for each key, so each text has the same prefix and the sets
    // below differ only if their keys do.
    const Qt::KeyboardModifiers all =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    // Sets, because two scan codes may stand for the same key and must then count once.
    QSet<QString> byCodes[2];
    const ScanCodes codes[2] = {ScanCodes::Evdev, ScanCodes::Windows};
    for (int i = 0; i < 2; ++i) {
        // Starts at 1 because code 0 would fall back to the Qt key. The end, 0x1ff, takes in the
        // extended Windows codes, which begin at 0x100.
        for (quint32 scanCode = 1; scanCode <= 0x1ff; ++scanCode) {
            // Key_unknown gives the Qt key no say, so a result can come from the scan code alone.
            const RecordedKey key = settings::recordKey(Qt::Key_unknown, all, scanCode, codes[i]);
            if (key.kind != Kind::Accelerator)
                continue;
            EXPECT_TRUE(platform::parseAccelerator(key.accelerator)) << key.accelerator.toStdString();
            byCodes[i] << key.accelerator;
        }
    }
    EXPECT_EQ(byCodes[0], byCodes[1]);
    // The sum is 79. Supporting one more key changes it, and the key then has to be added to both
    // scan code tables and to the lookup by Qt key, or the set comparisons fail.
    EXPECT_EQ(byCodes[0].size(), 26 + 10 + 24 + 19) << "letters, digits, F-keys and the named keys";

    QSet<QString> byQtKeys;
    // The first range is printable ASCII, where Qt's key values equal the characters; the second
    // starts at Qt::Key_Escape and holds the keys without a character, such as Return, Home and
    // the F-keys.
    for (const auto& [first, last] : {std::pair{0x20, 0x7e}, std::pair{0x01000000, 0x010000ff}}) {
        for (int qtKey = first; qtKey <= last; ++qtKey) {
            const RecordedKey key = settings::recordKey(qtKey, all, 0, ScanCodes::None);
            if (key.kind != Kind::Accelerator)
                continue;
            EXPECT_TRUE(platform::parseAccelerator(key.accelerator)) << key.accelerator.toStdString();
            byQtKeys << key.accelerator;
        }
    }
    // The Windows set was compared with the Evdev set above, so this one comparison ties all three
    // ways of reading a key together.
    EXPECT_EQ(byQtKeys, byCodes[0]);
}

using services::HotkeyAction;
using services::HotkeyProblem;

// Builds the status of one action as the process would report it; without the last two arguments
// it is a hotkey that works and has nothing to suggest.
services::HotkeyStatus hotkey(HotkeyAction action, const char* accelerator,
                              std::optional<HotkeyProblem> problem = {}, QStringList suggestions = {})
{
    return {action, QString::fromLatin1(accelerator), problem, suggestions};
}

// The process's hotkeys as the test scripts them, logging each call.
class HotkeyRecorderTest : public ::testing::Test
{
protected:
    // Fixes the meaning of the scan codes, so the presses below give the same result on whichever
    // platform the tests run.
    HotkeyRecorderTest() { recorder.setScanCodes(ScanCodes::Evdev); }

    // The recorder with what the process has now; the log starts after it.
    void load()
    {
        // A test that scripts different statuses must do so before calling this, since the rows
        // are filled from what the service reports here. The function returns void because
        // ASSERT_EQ needs that.
        recorder.load();
        // One row for each action: panel is row 0, capture row 1 and command row 2. The tests
        // below use these numbers.
        ASSERT_EQ(recorder.rowCount(), 3);
        hotkeys.calls.clear();
    }
    // Reads through data(), as a view does, so the tests check what the page would show.
    QVariant role(int row, settings::HotkeyRecorder::Role which) const
    {
        return recorder.data(recorder.index(row), which);
    }
    QList<bool> recordingRows() const
    {
        QList<bool> out;
        for (int row = 0; row < recorder.rowCount(); ++row)
            out << role(row, settings::HotkeyRecorder::RecordingRole).toBool();
        return out;
    }
    // The result tells whether the recorder used the key up; on false the press is left to whoever
    // would handle it otherwise.
    bool press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode)
    {
        return recorder.keyPressed(key, modifiers.toInt(), scanCode);
    }

    // Must stand before the recorder, which is constructed with a reference to it and is destroyed
    // first.
    FakeHotkeys hotkeys;
    settings::HotkeyRecorder recorder{hotkeys};
};

TEST_F(HotkeyRecorderTest, RowsInTheLanguageOfThePage)
{
    using R = settings::HotkeyRecorder;
    // Capture gets a conflict with two suggestions while panel stays without a problem, so both
    // forms of a row are checked.
    hotkeys.statuses[1] = hotkey(HotkeyAction::Capture, "Ctrl+Alt+N", HotkeyProblem::Conflict,
                                 {u"Ctrl+Shift+Alt+N"_s, u"Ctrl+Alt+A"_s});
    load();
    EXPECT_EQ(role(0, R::ActionRole), u"panel"_s);
    EXPECT_EQ(role(0, R::LabelRole), u"Panel ein/aus"_s);
    EXPECT_EQ(role(0, R::AcceleratorRole), u"Ctrl+Alt+Space"_s);
    EXPECT_EQ(role(0, R::DisplayTextRole), u"Strg+Alt+Leertaste"_s);
    // A row without a problem gives empty texts and an empty list for these roles.
    EXPECT_EQ(role(0, R::ProblemRole), QString());
    EXPECT_EQ(role(0, R::ProblemTextRole), QString());
    EXPECT_EQ(role(0, R::SuggestionsRole).toList(), QVariantList());
    EXPECT_EQ(role(0, R::ChangeLabelRole), u"Tastenkürzel für Panel ein/aus ändern"_s);
    EXPECT_EQ(role(1, R::RecordLabelRole), u"Neue Tastenkombination für Quick Capture"_s);
    EXPECT_EQ(role(1, R::ProblemRole), u"conflict"_s);
    EXPECT_EQ(role(1, R::ProblemTextRole),
              u"Diese Kombination nutzt schon eine andere App. Wähle eine andere."_s);
    // Each suggestion carries the accelerator to hand back and the text to show. The display text
    // keeps the order of the suggestion as written: Ctrl+Shift+Alt+N becomes Strg+Umschalt+Alt+N.
    EXPECT_EQ(role(1, R::SuggestionsRole).toList(),
              (QVariantList{
                  QVariantMap{{"accelerator", "Ctrl+Shift+Alt+N"}, {"displayText", "Strg+Umschalt+Alt+N"}},
                  QVariantMap{{"accelerator", "Ctrl+Alt+A"}, {"displayText", "Strg+Alt+A"}}}));

    i18n::Translator translator(i18n::Language::German);
    recorder.setTranslator(&translator);
    // Attached after setTranslator, so that the count covers the language change alone.
    QSignalSpy changed(&recorder, &QAbstractItemModel::dataChanged);
    // The texts follow the language without another load(). Up to here they were German although
    // no translator had been set.
    translator.setLanguage(i18n::Language::English);
    EXPECT_EQ(changed.count(), 1) << "the rows are drawn again";
    EXPECT_EQ(role(0, R::DisplayTextRole), u"Ctrl+Alt+Space"_s);
    EXPECT_EQ(role(2, R::LabelRole), u"Command bar"_s);
    EXPECT_EQ(role(1, R::ProblemTextRole),
              u"Another app already uses this combination. Please pick another."_s);
}

TEST_F(HotkeyRecorderTest, TheNextKeyBecomesTheNewCombination)
{
    load();
    EXPECT_FALSE(press(Qt::Key_J, kCtrlAlt, 44)) << "not recording: the key is not the recorder's";
    // Counts two changes for one recording, its start and its end.
    QSignalSpy recording(&recorder, &settings::HotkeyRecorder::recordingChanged);

    recorder.startRecording(u"capture"_s);
    EXPECT_EQ(recorder.recordingAction(), u"capture"_s);
    EXPECT_EQ(recordingRows(), (QList<bool>{false, true, false}));
    EXPECT_EQ(hotkeys.calls, QStringList{u"hotkeysPause true"_s})
        << "the process's own combinations must reach the recorder";

    // Modifiers on their own and keys no hotkey is made of wait for the next key.
    EXPECT_TRUE(press(Qt::Key_Control, Qt::ControlModifier, 37));
    EXPECT_TRUE(press(Qt::Key_Alt, kCtrlAlt, 64));
    EXPECT_TRUE(press(Qt::Key_5, kCtrlAlt | Qt::KeypadModifier, 84));
    EXPECT_EQ(recorder.recordingAction(), u"capture"_s);
    EXPECT_EQ(hotkeys.calls.size(), 1);

    // Code 44 is input code 36 plus 8, the place of J. The log below shows the order: the pause is
    // lifted first and then the new combination is set, so the process is no longer paused when it
    // gets it.
    EXPECT_TRUE(press(Qt::Key_J, kCtrlAlt, 44));
    EXPECT_EQ(recorder.recordingAction(), QString());
    EXPECT_EQ(recordingRows(), (QList<bool>{false, false, false}));
    EXPECT_EQ(role(1, settings::HotkeyRecorder::AcceleratorRole), u"Ctrl+Alt+J"_s);
    EXPECT_EQ(recording.count(), 2);
    EXPECT_EQ(hotkeys.calls, (QStringList{u"hotkeysPause true"_s, u"hotkeysPause false"_s,
                                          u"hotkeysSet capture Ctrl+Alt+J"_s}));
}

// Checks that pauses stay paired. The first pair in the log is the recording ended by Escape; the
// second spans command and capture together, because moving to another row keeps the pause that is
// already there.
TEST_F(HotkeyRecorderTest, EscapeAndLosingTheFocusEndRecordingWithoutAChange)
{
    load();
    recorder.startRecording(u"panel"_s);
    EXPECT_TRUE(press(Qt::Key_Escape, {}, 9)) << "Escape must not reach the panel, which would close";
    EXPECT_EQ(recorder.recordingAction(), QString());

    recorder.startRecording(u"command"_s);
    recorder.startRecording(u"capture"_s); // another row's button: still one recording
    recorder.stopRecording();
    EXPECT_FALSE(press(Qt::Key_J, kCtrlAlt, 44));
    // An unknown action starts nothing and adds no pause to the log, so nothing is left paused
    // that no key press would end.
    recorder.startRecording(u"unknown"_s);
    EXPECT_EQ(recorder.recordingAction(), QString());
    EXPECT_EQ(hotkeys.calls, (QStringList{u"hotkeysPause true"_s, u"hotkeysPause false"_s,
                                          u"hotkeysPause true"_s, u"hotkeysPause false"_s}));
}

TEST_F(HotkeyRecorderTest, ARefusedCombinationShowsItsProblemAndASuggestionIsOneClickAway)
{
    load();
    // A refusal for a reason is an ordinary answer: the full list of statuses, in which the panel
    // keeps its old accelerator and gains a problem and suggestions. This differs from the failed
    // call in the next test, which brings no statuses.
    hotkeys.nextAnswer = hotkeys.statuses;
    (*hotkeys.nextAnswer)[0] = hotkey(HotkeyAction::Panel, "Ctrl+Alt+Space", HotkeyProblem::Reserved,
                                      {u"Ctrl+Shift+Space"_s, u"Ctrl+Alt+T"_s});
    recorder.startRecording(u"panel"_s);
    // Code 65 is Space, so with Alt alone the recorder asks for Alt+Space. It does not judge the
    // combination itself; the process answers that it is reserved.
    press(Qt::Key_Space, Qt::AltModifier, 65);
    EXPECT_EQ(hotkeys.calls.last(), u"hotkeysSet panel Alt+Space"_s);
    EXPECT_EQ(role(0, settings::HotkeyRecorder::ProblemRole), u"reserved"_s);
    EXPECT_EQ(role(0, settings::HotkeyRecorder::ProblemTextRole),
              u"Alt+Leertaste ist von Windows belegt (Fenstermenü, PowerToys)."_s);
    const QVariantList suggestions = role(0, settings::HotkeyRecorder::SuggestionsRole).toList();
    // Stops the test here if the list is short, since the first entry is read next.
    ASSERT_EQ(suggestions.size(), 2);

    // Hands back the accelerator and not the display text, which is translated: Ctrl+Shift+Space
    // is shown as Strg+Umschalt+Leertaste. The scripted answer served the call before, so this one
    // succeeds and the problem goes away.
    recorder.choose(u"panel"_s, suggestions[0].toMap()["accelerator"].toString());
    EXPECT_EQ(hotkeys.calls.last(), u"hotkeysSet panel Ctrl+Shift+Space"_s);
    EXPECT_EQ(role(0, settings::HotkeyRecorder::ProblemRole), QString());
    EXPECT_EQ(role(0, settings::HotkeyRecorder::DisplayTextRole), u"Strg+Umschalt+Leertaste"_s);
}

TEST_F(HotkeyRecorderTest, AFailedOrUnknownChoiceLeavesTheRowsAsTheyWere)
{
    load();
    // The call itself fails, but the fake still logs it, which shows that the recorder did ask.
    hotkeys.refusing = {u"hotkeysSet"_s};
    QSignalSpy changed(&recorder, &QAbstractItemModel::dataChanged);
    recorder.choose(u"panel"_s, u"Ctrl+Alt+T"_s);
    EXPECT_EQ(hotkeys.calls, QStringList{u"hotkeysSet panel Ctrl+Alt+T"_s});

    // An action the process does not have is not asked for.
    recorder.choose(u"agent"_s, u"Ctrl+Alt+T"_s);
    EXPECT_EQ(hotkeys.calls.size(), 1);
    // Covers both choices above: neither the failed call nor the unknown action may report a
    // changed row.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(role(0, settings::HotkeyRecorder::AcceleratorRole), u"Ctrl+Alt+Space"_s);
}

} // namespace
} // namespace kelu::test
