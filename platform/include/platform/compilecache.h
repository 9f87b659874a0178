// compilecache.h: the switch of the HLSL compiler's cache of repeated
// compilations (platform/src/hlsl/CompileCache.h), for tests.
#ifndef GV_PLATFORM_INCLUDE_PLATFORM_COMPILECACHE_H
#define GV_PLATFORM_INCLUDE_PLATFORM_COMPILECACHE_H

#include <string>

namespace platform::testing {

// true: a compilation that repeats an earlier one of this process (the
// same request, include files that give the same texts) takes the earlier
// result without a server; false empties the cache. Starts as
// GV_HLSL_COMPILE_CACHE=1 in the environment says (the test runs set it).
void UseShaderCompileCache(bool cache);
bool ShaderCompileCacheInUse();

// The directory through which the cache shares its results with other
// processes (empty: none), GV_HLSL_COMPILE_CACHE_DIR at the start. Used
// only while the cache is.
void UseShaderCompileCacheDirectory(const std::string &directory);
std::string ShaderCompileCacheDirectory();

} // namespace platform::testing

#endif
