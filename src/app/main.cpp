// Start-up: splash, application title and help file, the frame with its mail
// window, then the message loop.
#include "app/MainForm.h"
#include "app/Splash.h"
#include "platformui/HelpViewer.h"
#include "platform/Prompts.h"
#include "platformui/WidgetPrompts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    // The program takes no command-line arguments; only Qt's own are passed on.
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    UseWidgetPrompts();
    RouteUnhandledFailuresToPrompts();

    // Qt's own buttons and dialogs in French.
    QTranslator qtFrench;
    if (qtFrench.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtFrench);

    auto* splash = new TSplash;
    splash->ShowPainted();

    // The application title; no display name, which the window system would append
    // to every window's caption.
    app.setApplicationName(QStringLiteral("Tobrelo"));
    SetHelpFile("Tobrelo.hlp");

    TMainForm frame;
    frame.SetSplash(splash);
    frame.showMaximized();
    return app.exec();
}
