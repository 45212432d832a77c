/*
 * Turns JSON into text indented by two spaces and moves settings to and from disk. Both
 * toIndentedJson overloads feed a pair of functions that call each other for nested objects and
 * arrays, passing the depth down. Writing first makes the folder, then swaps the finished file in.
 * Failures come back as values: an empty optional means no settings when reading, but success when
 * writing.
 */
#include "store/settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <filesystem>

namespace kelu::store
{

namespace
{

QByteArray scalarText(const QJsonValue& v)
{
    // QJsonDocument only writes containers; wrap the scalar and cut the brackets off.
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // For true the document text is [true], and dropping the first and last byte leaves true;
    // strings keep their quotes and escapes.
    return text.mid(1, text.size() - 2);
}

void write(QByteArray& out, const QJsonValue& v, int depth);

// The opening brace gets no indentation because the caller has already written what precedes it on
// the line. At depth 1 the members stand 4 spaces in and the closing brace 2.
void writeMembers(QByteArray& out, const OrderedJsonObject& members, int depth)
{
    if (members.empty()) {
        out += "{}";
        return;
    }
    const QByteArray inner(2 * (depth + 1), ' ');
    out += "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        out += inner + scalarText(members[i].first) + ": ";
        write(out, members[i].second, depth + 1);
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += QByteArray(2 * depth, ' ') + '}';
}

void write(QByteArray& out, const QJsonValue& v, int depth)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        OrderedJsonObject members;
        for (auto it = o.begin(); it != o.end(); ++it)
            members.emplace_back(it.key(), it.value());
        writeMembers(out, members, depth);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += "[]";
            return;
        }
        const QByteArray inner(2 * (depth + 1), ' ');
        out += "[\n";
        for (qsizetype i = 0; i < a.size(); ++i) {
            out += inner;
            write(out, a[i], depth + 1);
            out += i + 1 < a.size() ? ",\n" : "\n";
        }
        out += QByteArray(2 * depth, ' ') + ']';
    } else {
        out += scalarText(v);
    }
}

} // namespace

QByteArray toIndentedJson(const OrderedJsonObject& object)
{
    QByteArray out;
    writeMembers(out, object, 0);
    return out;
}

QByteArray toIndentedJson(const QJsonValue& value)
{
    QByteArray out;
    write(out, value, 0);
    return out;
}

std::optional<QJsonObject> settingsObjectFromText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A top-level array parses without error, so the object check is needed as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return settingsObjectFromText(file.readAll());
}

std::optional<QString> makeFolderChain(const QString& folder)
{
    std::error_code ec;
    // An existing folder makes this return false without setting an error, so only ec tells
    // success from failure.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), ec);
    if (ec)
        return QString::fromLocal8Bit(ec.message().c_str());
    return std::nullopt;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (auto error = makeFolderChain(folder))
        return error;
    // The content goes to a temporary file beside the target, so the folder has to exist by now.
    // Returning before commit discards that file and leaves the old content in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(content) != content.size())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> writeSettingsFile(const QString& path, const OrderedJsonObject& object)
{
    return writeFileAtomically(path, toIndentedJson(object));
}

} // namespace kelu::store
