#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace kelu::backend
{

struct MailMessage {
    QString to;
    QString subject;
    QString body;
    QDateTime date; // UTC
};

// Outgoing mail in local mode: instead of a mail server, one plain-text file per message in a
// folder (To, Subject and Date headers, a blank line, the body). Developers read it on the
// mailbox page and tests read it directly. Files are written under a temporary name and then
// renamed, so a reader never sees half a message, and are readable by their owner only since
// they carry sign-in codes.
class Mailer
{
public:
    explicit Mailer(QString folder);

    const QString& folder() const { return m_folder; }
    bool isConfigured() const { return !m_folder.isEmpty(); }

    // False when the folder is not configured or the file could not be written.
    bool send(const MailMessage& message) const;
    // Every message of the folder, newest first.
    QList<MailMessage> messages() const;

private:
    QString m_folder;
};

} // namespace kelu::backend
