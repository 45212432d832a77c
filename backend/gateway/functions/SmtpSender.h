#pragma once

#include "auth/Mailer.h"

#include <QString>

namespace kelu::backend
{

// Where and as whom mail is handed to a mail server.
struct SmtpSettings {
    QString url; // smtp://host[:port] (STARTTLS, required when signing in) or smtps://host[:port]
    QString user;
    QString password;
    QString from; // the envelope sender and From header
};

// Sends one plain-text UTF-8 message through libcurl's SMTP client, blocking (at most about
// 30 seconds). False, with a reason in `error` that never quotes the password, when the
// server cannot be reached or refuses the message.
bool sendSmtp(const SmtpSettings& settings, const MailMessage& message, QString* error = nullptr);

} // namespace kelu::backend
