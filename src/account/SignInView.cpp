/*
 * Mirrors the auth store for the sign-in panel: status and error are read from the store at the
 * moment of the call, and a change of its state is passed on as changed(), which makes QML read
 * both again. Signing in, reopening and cancelling go to the store, quitting to the shell.
 */
#include "account/SignInView.h"

#include <QUrl>

namespace kelu::account
{

SignInView::SignInView(AuthStore& auth, services::ShellControl& shell, QString webUrl,
                       std::function<QString()> language, QObject* parent)
    : QObject(parent), m_auth(auth), m_shell(shell), m_host(QUrl(webUrl).host()),
      m_language(std::move(language))
{
    m_unsubscribe = m_auth.subscribe([this](const AuthState&) { emit changed(); });
}

SignInView::~SignInView()
{
    // The subscribed callback captures this, so it must end before the object does.
    m_unsubscribe();
}

QString SignInView::status() const
{
    return authStatusName(m_auth.state().status);
}

QString SignInView::errorKey() const
{
    const AuthState& state = m_auth.state();
    // The code form shows its own errors; here only a failed sign-in has one.
    if (state.status != AuthStatus::SignedOut || !state.error)
        return {};
    return QStringLiteral("auth.error.") + authErrorCodeName(*state.error);
}

void SignInView::signIn()
{
    m_auth.signIn(m_language ? m_language() : QStringLiteral("de"));
}

void SignInView::reopen()
{
    m_auth.reopen();
}

void SignInView::cancel()
{
    m_auth.cancel();
}

void SignInView::quit()
{
    m_shell.shellQuit();
}

} // namespace kelu::account
