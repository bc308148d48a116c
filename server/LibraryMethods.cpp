#include "ServerMethods.h"

namespace methods {

// Library databases and backups are added here.
void registerLibraryMethods(Registry &) {}

} // namespace methods
