/*
 * Delivers mail by writing each message as a text file into a folder, and reads those files back
 * as messages. send and parse share one layout: header lines, a blank line, then the body. File
 * names carry the order of writing, which messages relies on.
 */
#include "auth/Mailer.h"

#include "auth/Crypto.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

namespace kelu::backend
{

Q_LOGGING_CATEGORY(lcMail, "kelu.backend.mail")

namespace
{
// Marks finished messages: messages lists only this ending, so files still being written stay out
// of sight.
const QString Suffix = QStringLiteral(".txt");

// A header value must stay on its line, or a crafted value could add headers or body text.
QString oneLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// Only the last folder is created with owner-only rights; missing parents get the default ones,
// and an existing folder is left as it is. The final exists() covers another process creating it
// in between.
bool ensureFolder(const QString& folder)
{
    QDir dir(folder);
    if (dir.exists())
        return true;
    const QString parent = QFileInfo(dir.absolutePath()).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    return QDir().mkdir(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           dir.exists();
}

MailMessage parse(const QByteArray& content)
{
    MailMessage message;
    const QString text = QString::fromUtf8(content);
    // The first blank line ends the headers, so later ones stay in the body. Without one, the
    // whole text is headers and the body is empty.
    const qsizetype split = text.indexOf(QLatin1String("\n\n"));
    const QString head = split < 0 ? text : text.left(split);
    message.body = split < 0 ? QString() : text.mid(split + 2);
    for (const QString& line : head.split(QLatin1Char('\n'))) {
        // Only the first colon separates, so "Subject: Re: hello" keeps "Re: hello". Headers not
        // named below are skipped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("to"))
            message.to = value;
        else if (name == QLatin1String("subject"))
            message.subject = value;
        else if (name == QLatin1String("date"))
            message.date = QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    return message;
}
} // namespace

Mailer::Mailer(QString folder) : m_folder(std::move(folder)) {}

bool Mailer::send(const MailMessage& message) const
{
    if (!isConfigured() || !ensureFolder(m_folder)) {
        qCWarning(lcMail) << "mail folder unavailable, message not delivered";
        return false;
    }
    const QDateTime date = message.date.toUTC();
    // Names sort in the order of writing: the real time in a fixed-width form, then a counter for
    // messages within the same millisecond (the Date header may come from a test's fixed clock,
    // so it cannot order them), then random characters against other processes.
    static std::atomic<quint32> sequence{0};
    // The padding keeps text order equal to number order: 7 becomes "000007" and sorts before
    // "000010".
    const QString baseName =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")) +
        QLatin1Char('-') +
        QString::number(sequence.fetch_add(1) % 1000000).rightJustified(6, QLatin1Char('0')) +
        QLatin1Char('-') + QString::fromLatin1(crypto::randomBytes(4).toHex());
    const QString finalPath = QDir(m_folder).filePath(baseName + Suffix);
    const QString partPath = QDir(m_folder).filePath(baseName + QStringLiteral(".part"));

    const QByteArray content =
        (QStringLiteral("To: ") + oneLine(message.to) + QStringLiteral("\nSubject: ") +
         oneLine(message.subject) + QStringLiteral("\nDate: ") + date.toString(Qt::ISODateWithMs) +
         QStringLiteral("\nContent-Type: text/plain; charset=utf-8\n\n") + message.body)
            .toUtf8();
    // Written under a temporary name and renamed when complete, so a reader does not meet half a
    // message. NewOnly refuses to overwrite an existing file.
    QFile file(partPath);
    // The flush brings out errors, such as a full disk, that a buffered write has not yet
    // reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(content) != content.size() || !file.flush()) {
        qCWarning(lcMail) << "could not write a message to the mail folder:" << file.errorString();
        file.remove();
        return false;
    }
    file.close();
    // A failed rename removes the temporary file, so nothing is left of a message reported as
    // undelivered.
    if (!QFile::rename(partPath, finalPath)) {
        QFile::remove(partPath);
        return false;
    }
    return true;
}

QList<MailMessage> Mailer::messages() const
{
    QList<MailMessage> out;
    if (!isConfigured())
        return out;
    QDir dir(m_folder);
    QStringList names = dir.entryList({QLatin1Char('*') + Suffix}, QDir::Files, QDir::Name);
    // Sorted names run from oldest to newest; reversing puts the newest first.
    std::reverse(names.begin(), names.end());
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        // A file that cannot be opened, perhaps removed since the listing, is left out.
        if (file.open(QIODevice::ReadOnly))
            out.append(parse(file.readAll()));
    }
    return out;
}

} // namespace kelu::backend
