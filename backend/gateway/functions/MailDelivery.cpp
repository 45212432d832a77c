/*
 * Picks the way out for a message from the configuration and reports how it went.
 */
#include "functions/MailDelivery.h"

#include "functions/SmtpSender.h"

#include <QLoggingCategory>

namespace kelu::backend
{

Q_LOGGING_CATEGORY(lcDelivery, "kelu.backend.mail.delivery")

bool mailConfigured(const GatewayConfig& config)
{
    // Tests the same two settings as deliverMail(), so it is false exactly when that would return
    // NotConfigured.
    return !config.smtpUrl.isEmpty() || !config.mailDir.isEmpty();
}

MailDelivery deliverMail(const GatewayConfig& config, const MailMessage& message)
{
    // The server's answer is final: a failed SMTP send does not fall back to the folder, even when
    // mailDir is set too.
    if (!config.smtpUrl.isEmpty()) {
        QString error;
        if (sendSmtp({config.smtpUrl, config.smtpUser, config.smtpPassword, config.mailFrom}, message, &error))
            return MailDelivery::Sent;
        qCWarning(lcDelivery).noquote() << "the mail server did not take a message:" << error;
        return MailDelivery::Failed;
    }
    if (!config.mailDir.isEmpty())
        return Mailer(config.mailDir).send(message) ? MailDelivery::Sent : MailDelivery::Failed;
    return MailDelivery::NotConfigured;
}

} // namespace kelu::backend
