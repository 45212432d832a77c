#pragma once

#include "app/GatewayContext.h"
#include "auth/Mailer.h"

namespace kelu::backend
{

enum class MailDelivery { Sent, NotConfigured, Failed };

// Whether the configuration names a way out for mail: a mail server, else the local folder.
bool mailConfigured(const GatewayConfig& config);

// Hands the message to the mail server when smtpUrl is set, else writes it into the mail
// folder (local mode). Blocking: call it on a worker thread.
MailDelivery deliverMail(const GatewayConfig& config, const MailMessage& message);

} // namespace kelu::backend
