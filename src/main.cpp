#include "mainwindow/CommandLine.h"
#include "mainwindow/Startup.h"
#include "platform/SecretKeyring.h"

#include <QApplication>
#include <QStyleFactory>

#include <vector>

int main(int argc, char **argv)
{
    // --version, --help and unusable options are answered before the
    // application object exists, so they work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> status = mainwindow::AnswerWithoutWindow(arguments))
        return *status;

    // The application object keeps argv: it hands on the arguments as read
    // here, while the process list stops showing an address's password.
    std::vector<QByteArray> kept;
    for (int i = 0; i < argc; ++i)
        kept.emplace_back(argv[i]);
    std::vector<char *> appArgv;
    for (QByteArray &arg : kept)
        appArgv.push_back(arg.data());
    appArgv.push_back(nullptr);
    mainwindow::HidePasswordsInArguments(argc, argv);

    QApplication app(argc, appArgv.data());
    // Stored passwords are protected with a key kept in the desktop keyring
    // when there is one; BRAMBLEWAY_KEYRING=off keeps scripts and tests away
    // from it.
    if (qEnvironmentVariable(platform::KeyringVariable) != QLatin1String("off"))
        platform::SetSecretKeyring(platform::DesktopKeyring());
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    return mainwindow::RunProgram();
}
