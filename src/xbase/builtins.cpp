// Registration of the runtime functions into the expression whitelist.
#include "xbase/expr.h"

namespace xbase {

void registerRuntimeFunctions(FunctionRegistry &registry)
{
    (void)registry;
}

} // namespace xbase
