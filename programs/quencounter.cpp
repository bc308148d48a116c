// quencounter: the lending desk on its own, in any of its modes.
#include "Launcher.h"
#include "allwindows.h"
#include "startup.h"

int main(int argc, char *argv[])
{
    TProgramStart start;
    start.Name = QStringLiteral("quencounter");
    start.Kind = QLatin1Char('I');
    start.RegisterWindows = RegisterAllWindows;
    start.MainWindow = [] { return std::make_unique<TIOMainForm>(); };
    return RunProgram(argc, argv, start);
}
