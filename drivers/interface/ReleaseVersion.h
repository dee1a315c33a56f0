// The release's version and build number, named once in the top-level CMakeLists.txt (link
// CorvanRelease): the About boxes show them, the driver modules and the package carry the same.
#pragma once

#include <string>

#if !defined(CORVAN_RELEASE_VERSION) || !defined(CORVAN_RELEASE_BUILD)
#error "link the CorvanRelease target for the release's version"
#endif

inline constexpr const char* ReleaseVersion = CORVAN_RELEASE_VERSION;
inline constexpr int ReleaseBuild = CORVAN_RELEASE_BUILD;

// "Version 1.0.0" and "Build 7", as the About boxes show them.
inline std::string ReleaseVersionText() { return std::string("Version ") + ReleaseVersion; }
inline std::string ReleaseBuildText() { return "Build " + std::to_string(ReleaseBuild); }
