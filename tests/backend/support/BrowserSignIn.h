#pragma once

// The person at the browser during a sign-in: opens the sign-in address the program handed to
// the system, types the e-mail address, reads the code from the local mail folder, types it
// and ends up on the page that sends the browser back to the program. Plain GETs and form
// posts as a browser without JavaScript makes them; the pages' own forms decide where each
// post goes and which hidden fields go along.

#include "support/BackendFixture.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kelu::test
{

using FormFields = QList<std::pair<QString, QString>>;

// A form of a page: where it posts to and the hidden fields it carries.
struct PageForm {
    QString action;
    FormFields hidden;
};

// The first form of the page, or nothing when the page has none.
std::optional<PageForm> formOf(const HttpReply& page);

// The program's callback address (kelu-widget://auth/callback?…) a success page sends the
// browser to: the target of its refresh, which its button links to as well. Empty when the
// page has no such address or the two disagree.
QString callbackAddress(const HttpReply& page);

// The six-digit code of the newest mail to `email` in the mail folder, or an empty text.
QString newestMailedCode(const QString& mailDir, const QString& email);

// How a sign-in in the browser ended: the callback address, or what went wrong on the way.
struct BrowserOutcome {
    QString callback;
    QString failure;

    bool ok() const { return failure.isEmpty(); }
};

class BrowserSignIn
{
public:
    // The fixture must outlive this object.
    explicit BrowserSignIn(BackendFixture& fixture) : m_fixture(fixture) {}

    // A page of the site, as a browser asks for it (no API key).
    HttpReply browse(const QString& pathAndQuery);
    // A form post with these fields, percent-encoded in this order.
    HttpReply submit(const QString& path, const FormFields& fields);

    // The whole way from the sign-in address (an absolute address on the fixture's site) to
    // the callback address, signing in as `email`.
    BrowserOutcome signIn(const QString& loginUrl, const QString& email);

private:
    // Fills in the page's form (its hidden fields plus `field`) and posts it.
    HttpReply submitForm(const HttpReply& page, const std::pair<QString, QString>& field, QString* failure);

    BackendFixture& m_fixture;
};

} // namespace kelu::test
