/*
 * Returns one Registry for the whole process, created on first call.
 */
#include "platform/registry.h"

namespace quillmere::platform {

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace quillmere::platform
