#pragma once
// The live tests run once more as an ordinary user, with the engine's
// sandbox on: run_as_ordinary_user sets the variable below for them.

#include <cstdlib>
#include <cstring>

inline constexpr const char* EngineSandboxVariable = "VELMORA_TEST_ENGINE_SANDBOX";

// Whether this run is the one with the engine's sandbox on.
inline bool EngineSandboxExpected()
{
    const char* value = std::getenv(EngineSandboxVariable);
    return value && std::strcmp(value, "1") == 0;
}
