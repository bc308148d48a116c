// quenintake: the entry of new items and new borrowers.
#include "Launcher.h"
#include "allwindows.h"
#include "startup.h"

int main(int argc, char *argv[])
{
    TProgramStart start;
    start.Name = QStringLiteral("quenintake");
    start.Kind = QLatin1Char('A');
    start.RegisterWindows = RegisterAllWindows;
    start.SplashAfterData = true;
    start.MainWindow = [] { return std::make_unique<TAddForm1>(); };
    return RunProgram(argc, argv, start);
}
