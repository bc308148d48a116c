// quenlookup: the public catalogue search. Started with "admin" (as the
// office program starts it) it logs in as the administrator, whose session
// alone may save the search settings.
#include "PublicSearch.h"
#include "RegisterLookup.h"
#include "startup.h"

#include <cstring>

int main(int argc, char *argv[])
{
    const bool admin = argc > 1 && std::strcmp(argv[1], "admin") == 0;
    TProgramStart start;
    start.Name = QStringLiteral("quenlookup");
    start.Kind = admin ? QLatin1Char('L') : QLatin1Char('S');
    start.RegisterWindows = RegisterLookupWindows;
    start.SplashAfterData = true;
    start.MainWindow = [] { return std::make_unique<TSeaForm1>(); };
    return RunProgram(argc, argv, start);
}
