// quenoffice: the administrator's program.
#include "Admin1.h"
#include "RegisterAdmin.h"
#include "startup.h"

int main(int argc, char *argv[])
{
    return RunProgram(argc, argv, {QStringLiteral("quenoffice"), QLatin1Char('L'), RegisterAdminWindows, [] {
                                       return std::make_unique<TAdminForm>();
                                   }});
}
