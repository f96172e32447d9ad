// Starts the desktop program: one instance per user unless "multi" is given, the splash, the
// main window.
#include <QApplication>
#include <QFont>
#include <QStringList>

#include "gui/app/AboutBox.h"
#include "gui/app/MarvekMainForm.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/SplashForm.h"
#include "gui/services/AccessibleNames.h"
#include "gui/services/HelpWindow.h"
#include "gui/services/QtUserInterface.h"
#include "src/services/UserInterface.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The display name follows the application name; set on its own, it would be added to every
    // window title ("Marvek - [Book] — Marvek").
    QApplication::setApplicationName(QStringLiteral("Marvek"));
    QApplication::setApplicationVersion(marvek::gui::ProgramVersion());
    QApplication::setDesktopFileName(QStringLiteral("marvek"));
    QApplication::setWindowIcon(marvek::gui::MarvekIcon());
    marvek::gui::NameControlsOfEveryWindow();
    // Settings and books name Windows fonts; these stand in for them, metric for metric where the
    // Liberation fonts are installed, so rows and dialogs keep the sizes they are laid out for.
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});

    // A second start hands its books to the running instance and ends before showing anything.
    const QStringList commandLine = QApplication::arguments();
    marvek::gui::TSingleInstance instance;
    if (!marvek::gui::TSingleInstance::AllowsSecondInstance(commandLine)) {
        if (instance.HandOver(commandLine)) return 0;
        instance.Listen();
    }
    QStringList arguments = commandLine;
    arguments.removeFirst();

    marvek::gui::InitHelpResources();
    marvek::gui::TQtUserInterface userInterface;
    marvek::SetUserInterface(&userInterface);
    QObject::connect(&userInterface, &marvek::gui::TQtUserInterface::HelpRequested,
                     [](int context) { marvek::gui::THelpWindow::Instance().ShowContext(context); });

    marvek::gui::TSplashForm::ShowSplash();
    int status = 0;
    {
        marvek::gui::TMarvekMainForm form;
        form.SetArguments(arguments);
        userInterface.SetParentWindow(&form);
        QObject::connect(&instance, &marvek::gui::TSingleInstance::ActivationRequested, &form,
                         &marvek::gui::TMarvekMainForm::ActivationRequested);
        form.show();
        marvek::gui::TSplashForm::Finish(&form);
        status = QApplication::exec();
    }
    marvek::SetUserInterface(nullptr);
    return status;
}
