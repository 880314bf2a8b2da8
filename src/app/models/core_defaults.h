#pragma once

// Values that the client hands to the core and that a deployment may want to change.
// Kept together so that a packager finds them in one place.
namespace coredefaults
{
// TLS server name of a VLESS entry whose node names none. The deployment points it at a real
// web host; the repository keeps a reserved name so that nothing here reaches the internet.
inline constexpr const char *kDefaultRealityServerName = "reality-sni.kelmar.invalid";
} // namespace coredefaults
