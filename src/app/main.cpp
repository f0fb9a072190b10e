// Lutem MP3 Recorder: the splash, the main window, the message loop.
#include "MainThreadCall.h"
#include "Unit1.h"
#include "UnitInfos.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lutem MP3 Recorder"));
    // Message boxes speak French, their buttons included.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);
    // Engine events reach the main thread through Qt's event loop.
    SetMainThreadWakeHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { ServiceMainThreadCalls(); }, Qt::QueuedConnection);
    });

    TInfo1 about;
    about.ShowAsSplash();
    TForm1 form;
    form.SetAboutBox(&about);
    const bool started = form.StartUp();
    // The splash stays three seconds, then turns back into the about box.
    QTimer::singleShot(3000, &form, [&] {
        about.EndSplash();
        if (started)
            form.show();
        else
            QApplication::quit();
    });
    const int result = QApplication::exec();
    SetMainThreadWakeHook({});
    return result;
}
