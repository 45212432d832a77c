/*
 * Checks services::isOpenableUrl against two lists of texts, one it must accept and one it must
 * refuse.
 */
#include "services/Links.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

TEST(OpenableUrls, OnlyWebMailAndTelephoneLinks)
{
    for (const char* ok :
         {"https://kelu.app/status/x", "http://127.0.0.1:8080/", "mailto:a@b.de", "tel:+4930123"})
        EXPECT_TRUE(services::isOpenableUrl(QString::fromLatin1(ok))) << ok;
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "kelu-widget://invite",
                                "smb://host/share", "https://", "not a url", ""})
        EXPECT_FALSE(services::isOpenableUrl(QString::fromLatin1(refused))) << refused;
}

} // namespace
} // namespace kelu::test
