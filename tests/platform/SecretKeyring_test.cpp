// The desktop keyring where there is no Secret Service (as on the build
// machines): every call answers at once that there is none, so stored
// passwords fall back to the key file instead of waiting.
#include "platform/SecretKeyring.h"

#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopKeyring, WithoutASecretServiceItIsUnavailable)
{
    // A session bus that is not there: nothing of a person's keyring can be
    // reached from this test, whatever machine it runs on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bramblewayftp-test-bus");
    testsupport::ensureCoreApplication();
    const std::shared_ptr<platform::SecretKeyring> keyring = platform::DesktopKeyring(10000);
    if (!keyring)
        GTEST_SKIP() << "built without qtkeychain";
    QByteArray secret = "untouched";
    EXPECT_EQ(keyring->Read(QStringLiteral("bramblewayftp-test-entry"), &secret),
              platform::SecretKeyring::Result::Unavailable);
    EXPECT_EQ(secret, QByteArray("untouched"));
    EXPECT_FALSE(keyring->Write(QStringLiteral("bramblewayftp-test-entry"), "x"));
}

TEST(DesktopKeyring, NoneUntilTheProgramInstallsOne)
{
    EXPECT_EQ(platform::CurrentSecretKeyring(), nullptr);
}

} // namespace
