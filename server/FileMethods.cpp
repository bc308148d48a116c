#include "ServerMethods.h"

namespace methods {

// File transfer and bundles are added here.
void registerFileMethods(Registry &) {}

} // namespace methods
