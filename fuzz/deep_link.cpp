// Deep links of our scheme as a launch or a second launch hands them over: which arguments
// are ours and which way they go (src/shell/DeepLinkUrls), the sign-in callback they may
// carry (src/account/AuthCallback), and the check on links pages want opened
// (src/services/Links). The input is one address. Rules checked:
// - a callback read has a code or an error; a game claim only a well-formed challenge and
//   guest id;
// - a code of the form the sign-in site issues, sent back the way the site forms its
//   callback address, is read back unchanged.

#include "FuzzCheck.h"

#include "account/AuthCallback.h"
#include "services/Links.h"
#include "shell/DeepLinkUrls.h"
#include "sync/domain/Ids.h"
#include "web/CallbackUrl.h"

#include "kelu/buildconfig.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace kelu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString address = QString::fromUtf8(kelu::fuzz::bytes(data, size));

    const QStringList links = shell::deepLinksIn({QStringLiteral("kelu-widget"), address, address});
    KELU_FUZZ_CHECK(links.size() == 0 || links == QStringList({address, address}), address);
    shell::classifyDeepLink(address);

    if (const std::optional<account::AuthCallback> callback = account::parseAuthCallback(address)) {
        KELU_FUZZ_CHECK((callback->code && !callback->code->isEmpty()) || !callback->error.isEmpty(), address);
        if (callback->claim) {
            static const QRegularExpression challenge(QStringLiteral("^[0-9a-f]{32}$"));
            KELU_FUZZ_CHECK(challenge.match(callback->claim->challenge).hasMatch(), address);
            KELU_FUZZ_CHECK(!callback->claim->guest || sync::isUuid(*callback->claim->guest), address);
        }
        // The site's codes are base64url tokens; any of them must come back as it was sent.
        static const QRegularExpression siteCode(QStringLiteral("^[A-Za-z0-9_-]+$"));
        if (callback->code && siteCode.match(*callback->code).hasMatch()) {
            const QString sent = backend::signInCallbackUrl(*callback->code);
            const std::optional<account::AuthCallback> back = account::parseAuthCallback(sent);
            KELU_FUZZ_CHECK(back && back->code == callback->code, address + QStringLiteral("\n") + sent);
        }
    }

    services::isOpenableUrl(address);
    return 0;
}
