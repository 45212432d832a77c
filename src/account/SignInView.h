#pragma once

// What the panel shows while nobody is signed in: the auth store's state as the sign-in
// view needs it (which status text, which error, the sign-in site's host) and the buttons'
// actions. The view lays it out.

#include "account/AuthStore.h"
#include "services/ShellControl.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kelu::account
{

class SignInView : public QObject
{
    Q_OBJECT
    // "loading", "offline", "waiting", "signedOut", "mfa" or "signedIn".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The text key of the error to show ("auth.error.network" …), or empty.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    // The sign-in site's host, named in the hint.
    Q_PROPERTY(QString host READ host CONSTANT)

public:
    // `language` answers the panel's language ("de" or "en") at the moment of signing in.
    // Everything given must outlive the view.
    SignInView(AuthStore& auth, services::ShellControl& shell, QString webUrl,
               std::function<QString()> language, QObject* parent = nullptr);
    ~SignInView() override;

    QString status() const;
    QString errorKey() const;
    QString host() const { return m_host; }

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void reopen();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void quit();

signals:
    void changed();

private:
    AuthStore& m_auth;
    services::ShellControl& m_shell;
    QString m_host;
    std::function<QString()> m_language;
    std::function<void()> m_unsubscribe;
};

} // namespace kelu::account
