#include "allwindows.h"

#include "RegisterAdmin.h"

void RegisterAllWindows()
{
    RegisterAdminWindows();
}
