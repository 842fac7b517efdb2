// libFuzzer target over the command line's ADDRESS: split as a pasted
// address, every part percent-decoded. The input is the argument. Nothing
// crashes; a usable address never carries a control character into a
// command; a password given by a script takes the address's place; and the
// text printed for an address never shows the password it holds.

#include "FuzzSupport.h"

#include "mainwindow/CommandLine.h"
#include "sites/SiteURL.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool holdsControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString address = QString::fromUtf8(bytes);

    if (const std::optional<sites::ConnectRequest> r = mainwindow::AddressConnectRequest(address)) {
        for (const QString *part : {&r->server, &r->userName, &r->password, &r->urlPath})
            FUZZ_CHECK(!holdsControl(*part));
        FUZZ_CHECK(!r->server.isEmpty() && r->port >= 1 && r->port <= 65535);
        FUZZ_CHECK(r->fromPastedURL);
    }
    const QString scripted = QStringLiteral("from-a-script");
    if (const std::optional<sites::ConnectRequest> r = mainwindow::AddressConnectRequest(address, scripted)) {
        FUZZ_CHECK(r->password == scripted && !r->anonymous && !r->userName.isEmpty());
        FUZZ_CHECK(!holdsControl(r->userName) && !holdsControl(r->server));
    }

    // The printed address hides the password the parser would take.
    sites::PastedURL url;
    const QString redacted = mainwindow::RedactedAddress(address);
    if (sites::ParsePastedURL(address.trimmed(), &url) == sites::PasteResult::Ok && !url.anonymous
        && url.password.size() >= 4)
        FUZZ_CHECK(!redacted.contains(QLatin1Char(':') + url.password + QLatin1Char('@')));

    // The same blanking on the arguments the process list shows.
    std::vector<char> arg(bytes.begin(), bytes.end());
    arg.push_back('\0');
    char program[] = "bramblewayftp";
    char *argv[] = {program, arg.data(), nullptr};
    mainwindow::HidePasswordsInArguments(2, argv);
    FUZZ_CHECK(std::strlen(arg.data()) == std::strlen(bytes.constData()));
    return 0;
}
