/*
 * Turns a MailMessage into the text of an Internet message and hands it to a mail server through
 * libcurl. sendSmtp() builds that text with wireMessage() up front, and libcurl then pulls it
 * piece by piece through readUpload(). The handle and the upload state belong to one call; the
 * one-time libcurl start is shared by the process.
 */
#include "functions/SmtpSender.h"

#include <QByteArray>
#include <QLocale>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kelu::backend
{

namespace
{

// libcurl's global start is not thread-safe in general, so concurrent first senders wait here
// until one of them has done it.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value stays on its line; non-ASCII text goes as an RFC 2047 encoded word.
QByteArray headerText(const QString& value)
{
    // Line breaks become spaces before the ASCII test, so a name holding one cannot start a new
    // header. `ü`, for example, leaves as `=?UTF-8?B?w7w=?=`.
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    bool ascii = true;
    for (QChar c : line)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return line.toLatin1();
    return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray wireMessage(const SmtpSettings& settings, const MailMessage& message)
{
    // Converted to UTC because the format below writes a literal +0000; a message without a valid
    // date gets the current time.
    const QDateTime date = (message.date.isValid() ? message.date : QDateTime::currentDateTimeUtc()).toUTC();
    QByteArray body = message.body.toUtf8();
    // CRLF is first reduced to LF, otherwise a line already ending in CRLF would come out as CR CR
    // LF.
    body.replace("\r\n", "\n");
    body.replace('\n', "\r\n");
    // The C locale keeps day and month names English, as mail dates require, whatever the system
    // language.
    return "From: " + headerText(settings.from) + "\r\nTo: " + headerText(message.to) +
           "\r\nSubject: " + headerText(message.subject) + "\r\nDate: " +
           QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss '+0000'")).toLatin1() +
           "\r\nMessage-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
           QUrl(settings.url).host().toLatin1() +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           body;
}

// The message and how much of it libcurl has taken; offset stays between 0 and data.size().
struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl calls this until it returns 0, which ends the message. With 100 bytes to send and room
// for 64, the calls return 64, 36 and 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* userData)
{
    auto* upload = static_cast<Upload*>(userData);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

} // namespace

bool sendSmtp(const SmtpSettings& settings, const MailMessage& message, QString* error)
{
    initialiseCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        if (error)
            *error = QStringLiteral("libcurl could not start");
        return false;
    }
    const QByteArray url = settings.url.toUtf8();
    // The envelope takes bare addresses in angle brackets, so neither setting may carry a display
    // name.
    const QByteArray from = '<' + settings.from.toUtf8() + '>';
    const QByteArray to = '<' + message.to.toUtf8() + '>';
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    Upload upload{wireMessage(settings, message)};
    // libcurl keeps just the pointers to this list and to `upload`, so both must live until the
    // transfer is over.
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Timeouts must work without signals, since sending happens on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // Credentials never cross the network in the clear: smtp:// must upgrade by STARTTLS.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    } else {
        // Without a sign-in TLS is used if the server offers it, and the message goes unencrypted
        // if not.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    }

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        // The reason is libcurl's general text for the result code, not the server's own reply.
        if (error)
            *error = QString::fromUtf8(curl_easy_strerror(result));
        return false;
    }
    return true;
}

} // namespace kelu::backend
