#pragma once

#include <initializer_list>
#include <string>

// The modules the platform loads on first use (the drawing module, the codecs module), found
// beside the platform library, so that a program that never draws or decodes never loads them.
namespace PlatformModule {

// The folder holding the platform library.
std::string platformFolder();

// Opens the first of `names` in `folder` that loads (it stays loaded for the rest of the
// process); null when none does, with each one's reason, joined by "; ", in `reasons`.
void* open(const std::string& folder, std::initializer_list<const char*> names,
           std::string* reasons);

} // namespace PlatformModule
