// quenoffice: the administrator's program, with every window of the system.
#include "AdminWindow.h"
#include "RemoteLogin.h"
#include "allwindows.h"
#include "startup.h"

int main(int argc, char *argv[])
{
    // Its Options window has the Users page the empty-id warning names.
    TLoginForm1::WarnOfEmptyUserid = true;
    TProgramStart start;
    start.Name = QStringLiteral("quenoffice");
    start.Kind = QLatin1Char('L');
    start.RegisterWindows = RegisterAllWindows;
    start.MainWindow = [] { return std::make_unique<TAdminForm>(); };
    return RunProgram(argc, argv, start);
}
